/*
 * Supplies the graph builders with engine objects through a replaceable factory:
 * GetEngineGraphFactory hands out whatever SetEngineGraphFactory last installed, and otherwise the
 * built-in one, which forwards each request to the engine's own function.
 */
#include "playback/EngineGraphFactory.h"

namespace {

class EngineFactories final : public IEngineGraphFactory {
public:
    QorVE::options::QorVELayerPlayOption* CreateLayerPlayOption() override {
        return QorVE::CreateLayerPlayOption();
    }
    QorVE::options::QorVELayerMergeOption* CreateLayerMergeOption() override {
        return QorVE::CreateLayerMergeOption();
    }
    QorVE::layer::QorVELayer* CreateLayer() override { return QorVE::CreateLayer(); }
    QorVE::layer::QorVECell* CreateCell() override { return QorVE::CreateCell(); }
    QorVE::codecs::QorVEVideoStreamInfo* CreateVideoStreamInfo() override {
        return QorVE::CreateVideoStreamInfo();
    }
    QorVE::codecs::QorVEAudioStreamInfo* CreateAudioStreamInfo() override {
        return QorVE::CreateAudioStreamInfo();
    }
    QorVE::IQorVideoEngine* GetEngine(int model) override {
        return QorVE::GetQorVedioEngine(model);
    }
};

EngineFactories g_engineFactories;
// Null selects g_engineFactories. This is a plain pointer without a lock, so change it only while
// no other thread is building or running a graph.
IEngineGraphFactory* g_installed = nullptr;

} // namespace

IEngineGraphFactory& GetEngineGraphFactory() {
    return g_installed ? *g_installed : g_engineFactories;
}

void SetEngineGraphFactory(IEngineGraphFactory* factory) {
    g_installed = factory;
}
