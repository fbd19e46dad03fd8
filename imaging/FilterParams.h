// CFilterParams: the base of every CPU filter's parameter record. It carries what the filter
// framework needs of any record: the banding and format-conversion permissions, the band's
// image and rows, and a progress callback with the share of the overall progress this run
// covers. Each filter's record adds its own fields and overrides Equals and Clone.
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/ImageProgress.h"
#include "imaging/RecordFields.h"

#include <memory>
#include <typeinfo>

class CFilterParams {
public:
    CFilterParams() = default;
    // Copies every base field; the band image gets a reference of its own.
    CFilterParams(const CFilterParams& other) = default;
    CFilterParams& operator=(const CFilterParams& other) = default;
    // Releases the band image.
    virtual ~CFilterParams() = default;

    // Restores every base field to its default and releases the band image.
    virtual void Reset();
    // True when all base fields are equal, the band image by identity. Kinds compare only
    // their own fields, after checking that the other record is of their kind.
    virtual bool Equals(const CFilterParams& other) const;
    // A new record of the same kind, copied field by field; the caller owns it.
    virtual std::unique_ptr<CFilterParams> Clone() const = 0;

    // May the framework split the image into horizontal bands on worker threads.
    int allowBanding = 1;
    // May the framework convert an unsupported input to the nearest supported format.
    int allowFormatConversion = 1;
    // While a band runs: the image of the run (the whole input, or the shared output image
    // that bands write into).
    CDIBPtr bandTarget;
    // While a band runs: its first row and the row after its last, in storage order.
    int firstRow = 0;
    int endRow = 0;
    // Progress reports of the filter; 0 asks it to stop.
    ImageProgressCallback progress = nullptr;
    void* progressUser = nullptr;
    // The share of the caller's overall progress this run covers.
    double progressFrom = 0.0;
    double progressTo = 1.0;
    int reservedA = 0;
    // Lets a filter that honours it write into the input's rows instead of a new image.
    int inPlace = 0;
    // Working image size relative to the full-size image the settings were made for.
    float scale = 1.0f;
    int reservedB = 0;
};

// The Clone and Equals that every filter's record shares. Derived lists its own fields, in
// declaration order, through a public Fields() returning a tuple of references, or replaces
// SameFields where a field has a rule of its own; the base fields take no part, so two records
// that differ only in their band rows, progress, in-place flag or scale are equal. Against a
// record of any other class Equals is false.
template <class Derived>
class CFilterParamsOf : public CFilterParams {
public:
    std::unique_ptr<CFilterParams> Clone() const override {
        return std::make_unique<Derived>(Self());
    }
    bool Equals(const CFilterParams& other) const override {
        return typeid(other) == typeid(Derived) &&
               Self().SameFields(static_cast<const Derived&>(other));
    }
    bool SameFields(const Derived& other) const {
        return recordfields::AllSame(Self().Fields(), other.Fields());
    }

private:
    const Derived& Self() const { return static_cast<const Derived&>(*this); }
};

// 1 when all four bytes of two colour values are equal.
int Equal4Bytes(const void* a, const void* b);
