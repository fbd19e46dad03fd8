// The engine objects the timeline's graphs are built from. The engine's own factories are the
// default; tests install a recording one.
#pragma once

#include "engine_api/Engine.h"
#include "engine_api/JobOptions.h"
#include "engine_api/PlayOptions.h"

class IEngineGraphFactory {
public:
    virtual ~IEngineGraphFactory() = default;
    // Each returns a new object with one reference held by the caller, or null.
    virtual QorVE::options::QorVELayerPlayOption* CreateLayerPlayOption() = 0;
    virtual QorVE::options::QorVELayerMergeOption* CreateLayerMergeOption() = 0;
    virtual QorVE::layer::QorVELayer* CreateLayer() = 0;
    virtual QorVE::layer::QorVECell* CreateCell() = 0;
    virtual QorVE::codecs::QorVEVideoStreamInfo* CreateVideoStreamInfo() = 0;
    virtual QorVE::codecs::QorVEAudioStreamInfo* CreateAudioStreamInfo() = 0;
    // The shared engine instance of the model, or null.
    virtual QorVE::IQorVideoEngine* GetEngine(int model) = 0;
};

// The installed factory, or the engine's own.
IEngineGraphFactory& GetEngineGraphFactory();
// Not owned; null puts the engine's own back.
void SetEngineGraphFactory(IEngineGraphFactory* factory);
