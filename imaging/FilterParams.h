// CFilterParams: the base of every CPU filter's parameter record. It carries what the filter
// framework needs of any record: the banding and format-conversion permissions, the band's
// image and rows, and a progress callback with the share of the overall progress this run
// covers. Each filter's record adds its own fields and overrides Equals and Clone.
#pragma once

#include "imaging/DIBPtr.h"
#include "imaging/ImageProgress.h"

#include <memory>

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

// 1 when all four bytes of two colour values are equal.
int Equal4Bytes(const void* a, const void* b);
