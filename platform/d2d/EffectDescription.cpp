/*
 * Turns the XML text of a custom effect into a CustomEffectClass: typed property slots with
 * default bytes, and an input count. ParseEffectDescription pulls tokens from a stream reader
 * once, front to back, and tracks nesting with a depth counter; it asks TypeFromName for a
 * property's type and ValueBytes for its default. Results gather in locals and reach the caller's
 * object only once the whole text has parsed, so a refused description leaves that object as it
 * was.
 */
#include "platform/d2d/Factory.h"

#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

namespace rfd2d {

namespace {

// Matching is exact and case-sensitive; on an unknown name *type is left unset, so callers must
// test the result first.
bool TypeFromName(const QString& name, D2D1_PROPERTY_TYPE* type) {
    static const struct {
        const char* name;
        D2D1_PROPERTY_TYPE type;
    } kTypes[] = {
        {"float", D2D1_PROPERTY_TYPE_FLOAT},     {"vector2", D2D1_PROPERTY_TYPE_VECTOR2},
        {"vector3", D2D1_PROPERTY_TYPE_VECTOR3}, {"vector4", D2D1_PROPERTY_TYPE_VECTOR4},
        {"uint32", D2D1_PROPERTY_TYPE_UINT32},   {"int32", D2D1_PROPERTY_TYPE_INT32},
        {"bool", D2D1_PROPERTY_TYPE_BOOL},       {"enum", D2D1_PROPERTY_TYPE_ENUM},
        {"string", D2D1_PROPERTY_TYPE_STRING},   {"matrix3x2", D2D1_PROPERTY_TYPE_MATRIX_3X2},
    };
    for (const auto& t : kTypes)
        if (name == QLatin1String(t.name)) {
            *type = t.type;
            return true;
        }
    return false;
}

// A value text as the property's bytes: numbers separated by commas, optionally in parentheses.
bool ValueBytes(D2D1_PROPERTY_TYPE type, const QString& text, std::vector<BYTE>* out) {
    const UINT32 size = PropertyTypeSize(type);
    out->assign(size, 0);
    if (type == D2D1_PROPERTY_TYPE_STRING) {
        out->clear();
        return true;
    }
    QString t = text.trimmed();
    if (t.startsWith('(') && t.endsWith(')'))
        t = t.mid(1, t.size() - 2);
    if (type == D2D1_PROPERTY_TYPE_BOOL) {
        const bool v = t.compare("true", Qt::CaseInsensitive) == 0 || t == "1";
        if (!v && t.compare("false", Qt::CaseInsensitive) != 0 && t != "0")
            return false;
        const BOOL b = v ? TRUE : FALSE;
        std::memcpy(out->data(), &b, 4);
        return true;
    }
    const QStringList parts = t.split(',');
    // Each component takes 4 bytes, so the count must fit the type exactly: for vector2, "(1.0,
    // 0.5)" loses its parentheses, splits into 2 parts and 2 * 4 matches the 8 bytes, while a
    // single part gives 4 and is refused.
    if (UINT32(parts.size()) * 4 != size)
        return false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        BYTE* at = out->data() + 4 * i;
        if (type == D2D1_PROPERTY_TYPE_UINT32 || type == D2D1_PROPERTY_TYPE_ENUM) {
            const UINT32 v = parts[i].trimmed().toUInt(&ok);
            std::memcpy(at, &v, 4);
        } else if (type == D2D1_PROPERTY_TYPE_INT32) {
            const INT32 v = parts[i].trimmed().toInt(&ok);
            std::memcpy(at, &v, 4);
        } else {
            const float v = parts[i].trimmed().toFloat(&ok);
            std::memcpy(at, &v, 4);
        }
        // Qt clears ok for an empty, malformed or out-of-range number, so "1,,2" fails even for a
        // vector3, where the count is right.
        if (!ok)
            return false;
    }
    return true;
}

bool IsSystemProperty(const QString& name) {
    return name == "DisplayName" || name == "Author" || name == "Category" || name == "Description";
}

} // namespace

HRESULT ParseEffectDescription(const std::wstring& xml, CustomEffectClass* out) {
    QXmlStreamReader reader(QString::fromStdWString(xml));
    bool inEffect = false, sawEffect = false;
    int depth = 0;          // element depth below <Effect>
    int propertyDepth = -1; // depth of the custom property being read
    PropertySlot current;
    std::vector<PropertySlot> properties;
    UINT32 inputs = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QString element = reader.name().toString();
            const auto attrs = reader.attributes();
            if (!inEffect) {
                if (element != "Effect" || sawEffect)
                    return E_INVALIDARG;
                inEffect = sawEffect = true;
                depth = 0;
                continue;
            }
            // Effect itself stands at depth 0, so its children are at 1 and grandchildren at 2; an
            // Input counts at depth 2 under whatever parent.
            ++depth;
            if (element == "Input" && depth == 2) {
                ++inputs;
            } else if (element == "Property" && depth == 1) {
                const QString name = attrs.value("name").toString();
                if (name.isEmpty())
                    return E_INVALIDARG;
                // These names get no slot: propertyDepth stays -1, so their nested Property
                // elements are skipped and their end tag adds nothing.
                if (!IsSystemProperty(name)) {
                    D2D1_PROPERTY_TYPE type;
                    if (!TypeFromName(attrs.value("type").toString(), &type))
                        return E_INVALIDARG;
                    current = PropertySlot{};
                    current.name = name.toStdWString();
                    current.type = type;
                    current.size = PropertyTypeSize(type);
                    // Zero bytes stand as the default until a nested Default property overwrites
                    // them.
                    current.value.assign(current.size, 0);
                    propertyDepth = depth;
                }
            } else if (element == "Property" && depth == 2 && propertyDepth == 1) {
                if (attrs.value("name") == QLatin1String("Default") &&
                    !ValueBytes(current.type, attrs.value("value").toString(), &current.value))
                    return E_INVALIDARG;
            }
        } else if (reader.isEndElement()) {
            if (!inEffect)
                continue;
            if (depth == 0) {
                inEffect = false;
                continue;
            }
            // The slot is stored at its end tag, after nested elements had their chance to set the
            // default. The test must come before --depth, which leaves the property's own level.
            if (depth == propertyDepth) {
                properties.push_back(std::move(current));
                propertyDepth = -1;
            }
            --depth;
        }
    }
    if (reader.hasError() || !sawEffect)
        return E_INVALIDARG;
    out->properties = std::move(properties);
    out->inputCount = inputs;
    out->xml = xml;
    return S_OK;
}

} // namespace rfd2d
