// Recording fakes of the engine's cell and cell media: every call lands in one list, in order.
// The test program's QorVE::CreateCellMedia (EngineCellTest.cpp) hands out FakeCellMedia
// objects kept in FakeEngineMedia().
#pragma once

#include "engine_api/Cell.h"

#include <memory>
#include <string>
#include <vector>

inline std::vector<std::string>& FakeEngineCalls() {
    static std::vector<std::string> calls;
    return calls;
}
// Set to make CreateCellMedia fail.
inline bool& FakeEngineMediaFails() {
    static bool fails = false;
    return fails;
}

inline std::string ShowEngineTime(const QorVE::VETimeStamp& t) {
    return std::to_string(t.seconds) + ":" + std::to_string(t.frames) + ":" +
           std::to_string(t.thousandths) + "@" + std::to_string(t.rate);
}

class FakeCellMedia : public QorVE::layer::QorVECellMedia {
public:
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    void SetKind(int k) override {
        kind = k, FakeEngineCalls().push_back("media.kind " + std::to_string(k));
    }
    void SetPath(LPCWSTR p) override {
        path = p ? p : L"", FakeEngineCalls().push_back("media.path");
    }
    void SetInPoint(QorVE::VETimeStamp t) override {
        inPoint = t, FakeEngineCalls().push_back("media.in " + ShowEngineTime(t));
    }
    void SetDuration(QorVE::VETimeStamp t) override {
        duration = t, FakeEngineCalls().push_back("media.duration " + ShowEngineTime(t));
    }
    int GetKind() const override { return kind; }
    LPCWSTR GetPath() const override { return path.c_str(); }
    QorVE::VETimeStamp GetInPoint() const override { return inPoint; }
    QorVE::VETimeStamp GetDuration() const override { return duration; }

    ULONG refs = 1;
    int kind = 0;
    std::wstring path;
    QorVE::VETimeStamp inPoint, duration;
};

// Every cell media the fake factory made, oldest first.
inline std::vector<std::unique_ptr<FakeCellMedia>>& FakeEngineMedia();

class FakeCell : public QorVE::layer::QorVECell {
public:
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    UINT GetId() const override { return id; }
    void SetId(UINT v) override {
        id = v, FakeEngineCalls().push_back("cell.id " + std::to_string(v));
    }
    QorVE::VETimeStamp GetBegin() const override { return begin; }
    void SetBegin(QorVE::VETimeStamp t) override {
        begin = t, FakeEngineCalls().push_back("cell.begin " + ShowEngineTime(t));
    }
    QorVE::VETimeStamp GetDuration() const override { return duration; }
    void SetDuration(QorVE::VETimeStamp t) override {
        duration = t, FakeEngineCalls().push_back("cell.duration " + ShowEngineTime(t));
    }
    QorVE::layer::QorVECellMedia* GetCellMedia() const override { return media; }
    void SetCellMedia(QorVE::layer::QorVECellMedia* m) override {
        if (m)
            m->AddRef();
        media = m;
        FakeEngineCalls().push_back("cell.media");
    }
    void SetRotation(UINT d) override {
        rotation = d, FakeEngineCalls().push_back("cell.rotation " + std::to_string(d));
    }
    void SetGainCallback(QorVE::layer::QorVEGainCallback c) override {
        gain = c, FakeEngineCalls().push_back("cell.gain");
    }
    void SetCallbackContext(void* c) override {
        context = c, FakeEngineCalls().push_back("cell.context");
    }
    void SetSpeed(double s) override {
        speed = s, FakeEngineCalls().push_back("cell.speed " + std::to_string(s));
    }
    void SetFreezeFrames(const std::vector<QorVE::layer::QorVEFreezeFrame>& f) override {
        freezeFrames = f, FakeEngineCalls().push_back("cell.freeze " + std::to_string(f.size()));
    }
    void AttachCell(QorVE::layer::QorVECell*) override {}
    void SetAttached(bool) override {}
    UINT GetRotation() const override { return rotation; }
    QorVE::layer::QorVEGainCallback GetGainCallback() const override { return gain; }
    void* GetCallbackContext() const override { return context; }
    double GetSpeed() const override { return speed; }
    std::vector<QorVE::layer::QorVEFreezeFrame> GetFreezeFrames() const override {
        return freezeFrames;
    }
    QorVE::layer::QorVECell* GetAttachedCell() const override { return nullptr; }
    bool IsAttached() const override { return false; }
    float GainAt(QorVE::VETimeStamp t) const override { return gain ? gain(t, context) : 1.0f; }

    ULONG refs = 1;
    UINT id = 0;
    QorVE::VETimeStamp begin, duration;
    QorVE::layer::QorVECellMedia* media = nullptr;
    UINT rotation = 0;
    QorVE::layer::QorVEGainCallback gain = nullptr;
    void* context = nullptr;
    double speed = 0;
    std::vector<QorVE::layer::QorVEFreezeFrame> freezeFrames;
};

inline std::vector<std::unique_ptr<FakeCellMedia>>& FakeEngineMedia() {
    static std::vector<std::unique_ptr<FakeCellMedia>> media;
    return media;
}
