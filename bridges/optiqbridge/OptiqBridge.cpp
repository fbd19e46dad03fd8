// Our "OptiqBridge": the lens database and the lens-correction objects of automatic lens
// correction, over lensfun 0.3 and the database Debian installs with it. The program meets it
// only through its three C entries; the objects it makes are used through the virtual
// operations of CLensFunModWrapper.
//
// An object serves one camera and lens record: the record's camera and lens looked up in the
// database, or, when the database does not know them, a lens made of the record's own
// distortion and chromatic-aberration models and terms (lensfun's model numbering). Its
// modifier is built at the record's focal length, aperture, distance and scale for the size
// Prepare gives. The record's first byte flag picks the direction: 0 gives for a corrected
// position its place in the camera's picture (what resampling needs), 1 gives for a place in
// the camera's picture its corrected position (what a point mapper needs).
#include "imaging/DevelopGroups.h"
#include "imaging/LensFunModWrapper.h"
#include "platform/win/TextConversion.h"

#include <cmath>
#include <lensfun.h>
#include <memory>
#include <mutex>
#include <string>

#define RF_BRIDGE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string Utf8(const CString& text) {
    return WideToUtf8(text.view());
}

// The database, loaded on first need and shared by whoever holds a reference; the objects copy
// their lens out of it, so it may go when the last reference does.
class Database {
public:
    std::shared_ptr<const lfDatabase> Retrieve() {
        std::lock_guard lock(m_mutex);
        std::shared_ptr<const lfDatabase> db = m_db.lock();
        if (db == nullptr) {
            auto loaded = std::make_shared<lfDatabase>();
            if (loaded->Load() != LF_NO_ERROR)
                return nullptr;
            db = loaded;
            m_db = db;
        }
        return db;
    }
    // The references the C entries lend out.
    void Lend(std::shared_ptr<const lfDatabase> db) {
        std::lock_guard lock(m_mutex);
        m_lent.push_back(std::move(db));
    }
    bool GiveBack(const void* db) {
        std::lock_guard lock(m_mutex);
        for (auto it = m_lent.begin(); it != m_lent.end(); ++it)
            if (it->get() == db) {
                m_lent.erase(it);
                return true;
            }
        return false;
    }

private:
    std::mutex m_mutex;
    std::weak_ptr<const lfDatabase> m_db;
    std::vector<std::shared_ptr<const lfDatabase>> m_lent;
};

Database& TheDatabase() {
    static Database* database = new Database; // lives as long as the process: never unloaded
    return *database;
}

struct LensfunFree {
    void operator()(const void* list) const { lf_free(const_cast<void*>(list)); }
};
template <class T>
using LensfunList = std::unique_ptr<const T*[], LensfunFree>;

// The camera's crop factor and the lens as the database knows them, or false.
bool FindInDatabase(const AutoLensCorrectionParams& record, lfLens& lens, float& crop) {
    if (record.m_strLensModel.IsEmpty())
        return false;
    const std::shared_ptr<const lfDatabase> db = TheDatabase().Retrieve();
    if (db == nullptr)
        return false;
    const std::string cameraMaker = Utf8(record.strCameraMaker);
    const std::string cameraModel = Utf8(record.m_strCameraModel);
    const std::string lensMaker = Utf8(record.m_strLensMaker);
    const std::string lensModel = Utf8(record.m_strLensModel);
    const lfCamera* camera = nullptr;
    LensfunList<lfCamera> cameras;
    if (!cameraModel.empty()) {
        cameras.reset(db->FindCamerasExt(cameraMaker.empty() ? nullptr : cameraMaker.c_str(),
                                         cameraModel.c_str()));
        if (cameras != nullptr)
            camera = cameras[0];
    }
    const LensfunList<lfLens> lenses(
        db->FindLenses(camera, lensMaker.empty() ? nullptr : lensMaker.c_str(), lensModel.c_str()));
    if (lenses == nullptr || lenses[0] == nullptr)
        return false;
    lens = *lenses[0];
    crop = camera != nullptr ? camera->CropFactor : lens.CropFactor;
    return crop > 0;
}

// A lens of the record's own models and terms, calibrated at its focal length on a full-frame
// sensor.
bool FromTerms(const AutoLensCorrectionParams& record, lfLens& lens, float& crop) {
    const bool distortion =
        record.m_eDistModel > LF_DIST_MODEL_NONE && record.m_eDistModel <= LF_DIST_MODEL_PTLENS;
    const bool tca = record.m_bDoTCA != 0 && record.m_eTCAModel > LF_TCA_MODEL_NONE &&
                     record.m_eTCAModel <= LF_TCA_MODEL_POLY3;
    if (!distortion && !tca)
        return false;
    const float focal = record.m_dFocalLength > 0 ? static_cast<float>(record.m_dFocalLength) : 50;
    lens.MinFocal = lens.MaxFocal = focal;
    lens.CropFactor = 1.0f;
    lens.AspectRatio = 1.5f;
    lens.Type = LF_RECTILINEAR;
    if (distortion) {
        lfLensCalibDistortion calib{};
        calib.Model = static_cast<lfDistortionModel>(record.m_eDistModel);
        calib.Focal = focal;
        for (int i = 0; i < 3; ++i)
            calib.Terms[i] = static_cast<float>(record.m_dDistortionTerms[i]);
        lens.AddCalibDistortion(&calib);
    }
    if (tca) {
        lfLensCalibTCA calib{};
        calib.Model = static_cast<lfTCAModel>(record.m_eTCAModel);
        calib.Focal = focal;
        for (int i = 0; i < 6; ++i)
            calib.Terms[i] = static_cast<float>(record.m_dTCATerms[i]);
        lens.AddCalibTCA(&calib);
    }
    crop = 1.0f;
    return true;
}

class LensFunModWrapper final : public CLensFunModWrapper {
public:
    explicit LensFunModWrapper(const AutoLensCorrectionParams& record) : m_record(record) {
        m_hasLens = FindInDatabase(record, m_lens, m_crop) || FromTerms(record, m_lens, m_crop);
    }

    int Prepare(int height, int width) override {
        m_modifier.reset();
        m_width = width;
        m_height = height;
        m_perChannel = false;
        if (!m_hasLens || width <= 0 || height <= 0)
            return 0;
        auto modifier = std::make_unique<lfModifier>(&m_lens, m_crop, width, height);
        int wanted = LF_MODIFY_DISTORTION | LF_MODIFY_SCALE;
        if (m_record.m_bDoTCA != 0)
            wanted |= LF_MODIFY_TCA;
        const int done = modifier->Initialize(
            &m_lens, LF_PF_F32, static_cast<float>(m_record.m_dFocalLength),
            static_cast<float>(m_record.m_dAperture), static_cast<float>(m_record.m_dFocalDistance),
            static_cast<float>(m_record.m_dScale), LF_RECTILINEAR, wanted, m_record.m_bFlag1 != 0);
        if ((done & (LF_MODIFY_DISTORTION | LF_MODIFY_TCA)) == 0)
            return 0; // nothing of the lens applies at these settings
        m_perChannel = (done & LF_MODIFY_TCA) != 0;
        m_modifier = std::move(modifier);
        return 1;
    }

    void MapRun(double x, double y, int count, int step, float* out) override {
        if (count <= 0 || out == nullptr)
            return;
        const bool perChannel = IsPerChannel() != 0;
        const int values = perChannel ? 6 : 2;
        for (int i = 0; i < count;) {
            // lensfun maps runs of neighbouring pixels; other steps go one pixel at a time.
            const int run = step == 1 ? count : 1;
            const float px = static_cast<float>(x + static_cast<double>(i) * step);
            const float py = static_cast<float>(y);
            float* at = out + static_cast<std::ptrdiff_t>(i) * values;
            const bool mapped =
                m_modifier != nullptr &&
                (perChannel ? m_modifier->ApplySubpixelGeometryDistortion(px, py, run, 1, at)
                            : m_modifier->ApplyGeometryDistortion(px, py, run, 1, at));
            if (!mapped)
                for (int k = 0; k < run; ++k)
                    for (int v = 0; v < values; v += 2) {
                        at[k * values + v] = px + static_cast<float>(k);
                        at[k * values + v + 1] = py;
                    }
            i += run;
        }
    }

    bool Matches(const AutoLensCorrectionParams& lens, int width, int height) override {
        return width == m_width && height == m_height && FieldsEqual(lens, m_record);
    }

    int IsPerChannel() override { return m_perChannel && m_channels ? 1 : 0; }

    void SetGrayInput(int correctChannels) override { m_channels = correctChannels != 0; }

private:
    const AutoLensCorrectionParams m_record;
    lfLens m_lens;
    float m_crop = 1.0f;
    bool m_hasLens = false;
    std::unique_ptr<lfModifier> m_modifier;
    int m_width = 0;
    int m_height = 0;
    bool m_perChannel = false;
    bool m_channels = true;
};

} // namespace

// A lens-correction object for the record; the caller deletes it through its destructor.
RF_BRIDGE_EXPORT CLensFunModWrapper* CreateLensFunModWrapper(AutoLensCorrectionParams lens) {
    try {
        return new LensFunModWrapper(lens);
    } catch (...) {
        return nullptr; // no exception crosses into the program
    }
}

// The loaded lens database (an lfDatabase), counted until ReleaseLensFunDB; null when it does
// not load.
RF_BRIDGE_EXPORT const void* RetrieveLensFunDB() {
    try {
        std::shared_ptr<const lfDatabase> db = TheDatabase().Retrieve();
        const void* pointer = db.get();
        if (db != nullptr)
            TheDatabase().Lend(std::move(db));
        return pointer;
    } catch (...) {
        return nullptr;
    }
}

RF_BRIDGE_EXPORT void ReleaseLensFunDB(const void* db) {
    TheDatabase().GiveBack(db);
}
