// The kind table: the filter kind id of every CPU filter that a band worker can build, and the
// constructor that builds it. Kinds without a row build nothing.
#pragma once

#include <memory>

class CImageFilter;

// A new filter of that kind, made with its class's constructor; null for a kind without a row.
// Any thread.
std::unique_ptr<CImageFilter> CreateFilterOfKind(int kind);

// The kinds that have a row, in ascending order, for the gallery and the tests.
const int* FilterKindsWithRows(int& count);

// For tests: while it lives, kind (which must have no row of its own) builds with maker. One
// at a time per kind; not for use while a run of that kind is in progress on another thread.
class CFilterKindTestRow {
public:
    using Maker = std::unique_ptr<CImageFilter> (*)();
    CFilterKindTestRow(int kind, Maker maker);
    ~CFilterKindTestRow();
    CFilterKindTestRow(const CFilterKindTestRow&) = delete;
    CFilterKindTestRow& operator=(const CFilterKindTestRow&) = delete;

private:
    int m_kind;
};
