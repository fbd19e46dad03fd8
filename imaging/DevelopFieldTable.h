// The field tables of the develop settings groups: each group lists its fields once, with type,
// name, default and comparison rule, and that one list declares the members, restores the
// defaults and compares two groups. Rules a table cannot say (a field that counts only while
// another has some value) are written by hand beside the group and their fields say Skip.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <type_traits>

// The tolerance rule of floating-point settings: equal when the difference is below the
// absolute tolerance, or when it is at most the relative tolerance of the larger value. 1 or 0.
int NearlyEqual(double a, double b, double relativeTolerance, double absoluteTolerance);

// The tolerances every group comparison uses.
inline int NearlyEqual(double a, double b) {
    return NearlyEqual(a, b, 1e-5, 1e-37);
}

// How a field takes part in its group's comparison.
enum class FieldRule {
    Exact, // bitwise equal integers, equal values of any other type
    Near,  // NearlyEqual, element by element for arrays
    Skip,  // not compared, or compared by a rule written by hand
};

template <class Group, class T, FieldRule Rule>
struct FieldInfo {
    static constexpr FieldRule rule = Rule;
    T Group::*member;
    const char* name;
    T defaultValue;
};

namespace develop_fields {

template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};

template <FieldRule Rule, class T>
bool FieldEqual(const T& a, const T& b) {
    if constexpr (Rule == FieldRule::Skip) {
        return true;
    } else if constexpr (Rule == FieldRule::Near) {
        if constexpr (IsArray<T>::value) {
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!NearlyEqual(a[i], b[i]))
                    return false;
            return true;
        } else {
            return NearlyEqual(a, b) != 0;
        }
    } else {
        return a == b;
    }
}

} // namespace develop_fields

// Every table field of the group back to its default; fields outside the table are left.
template <class Group>
void ResetFields(Group& group) {
    std::apply([&](const auto&... field) { ((group.*field.member = field.defaultValue), ...); },
               Group::Fields());
}

// True when every Exact and Near field of the table is equal by its rule.
template <class Group>
bool FieldsEqual(const Group& a, const Group& b) {
    return std::apply(
        [&](const auto&... field) {
            return (develop_fields::FieldEqual<std::remove_cvref_t<decltype(field)>::rule>(
                        a.*field.member, b.*field.member) &&
                    ...);
        },
        Group::Fields());
}

// Calls visit(field) for every entry of the group's table, in declaration order.
template <class Group, class Visit>
void ForEachField(Visit&& visit) {
    std::apply([&](const auto&... field) { (visit(field), ...); }, Group::Fields());
}

// An array of N values, each v.
template <class A>
constexpr A Filled(typename A::value_type v) {
    A a{};
    a.fill(v);
    return a;
}

// Node slots with the two nodes v0 (slot 0) and v1 (slot 1) and 0 elsewhere.
template <class A>
constexpr A TwoNodes(typename A::value_type v0, typename A::value_type v1) {
    A a{};
    a[0] = v0;
    a[1] = v1;
    return a;
}

// Declares the members of a table and its Fields(): LIST(X) calls X(type, name, default, rule)
// for every field, in declaration order.
#define RF_FIELD_MEMBER(type, name, def, rule) type name = static_cast<type>(def);
#define RF_FIELD_INFO(type, name, def, rule)                                                       \
    FieldInfo<Self, type, FieldRule::rule>{&Self::name, #name, static_cast<type>(def)},
#define RF_DECLARE_FIELDS(GROUP, LIST)                                                             \
    LIST(RF_FIELD_MEMBER)                                                                          \
    static const auto& Fields() {                                                                  \
        using Self = GROUP;                                                                        \
        static const auto fields = std::tuple{LIST(RF_FIELD_INFO)};                                \
        return fields;                                                                             \
    }
