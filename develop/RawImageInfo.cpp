/*
 * Copies a shot's description field by field; the copy constructor hands over to the assignment,
 * so one list serves both.
 */
#include "develop/RawImageInfo.h"

RawImageInfo::RawImageInfo(const RawImageInfo& other) {
    *this = other;
}

RawImageInfo& RawImageInfo::operator=(const RawImageInfo& other) {
    if (this == &other)
        return *this;
    // A field added to the struct must be added here too, or copies leave it out.
    LevelScale = other.LevelScale;
    BlackLevel = other.BlackLevel;
    PlaneCount = other.PlaneCount;
    RawWhiteLevel = other.RawWhiteLevel;
    DemosaicMethod = other.DemosaicMethod;
    Binning1 = other.Binning1;
    Binning2 = other.Binning2;
    ReductionPower = other.ReductionPower;
    Reserved1 = other.Reserved1;
    CameraValues = other.CameraValues;
    CameraMaker = other.CameraMaker;
    CameraModel = other.CameraModel;
    CameraText = other.CameraText;
    ShotValues = other.ShotValues;
    CameraValue = other.CameraValue;
    SensorRotation = other.SensorRotation;
    SensorFlip = other.SensorFlip;
    SensorValues = other.SensorValues;
    DemosaicFactors = other.DemosaicFactors;
    // Whatever this assignment skips keeps the target's earlier value.
    RenderParams = other.RenderParams;
    return *this;
}
