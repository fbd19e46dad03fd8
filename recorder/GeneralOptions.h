// recorder::CGeneralOptions: the folders, the screen-saver block, the file-name prompt and
// hardware encoding. Used only under its holder's lock; the encoder worker writes its part
// under that lock too.
#pragma once

#include "recorder/OptionsTemplate.h"
#include "settings/HardwareEncoders.h"
#include "settings/OptionGroupSlots.h"

#include <thread>
#include <vector>

namespace recorder {

class CGeneralOptions : public COptionsTemplate {
public:
    // Reads the group (the folders through the folder rule); the encoder worker starts once
    // the group has its holder (StartEncoderWorker).
    explicit CGeneralOptions(const CString& registryKey);
    // Waits for the encoder worker.
    ~CGeneralOptions() override;

    void Load() override;
    // The folders and the four numbers; the encoder list is never stored.
    void Save() override;

    int GetScreensaver() const { return m_screensaver; }
    void SetScreensaver(int value) { m_screensaver = value; }
    int GetPrompt() const { return m_prompt; }
    void SetPrompt(int value) { m_prompt = value; }
    int GetUseGPU() const { return m_useGPU; }
    void SetUseGPU(int value) { m_useGPU = value; }
    int GetGPUType() const { return m_gpuType; }
    void SetGPUType(int value) { m_gpuType = value; }

    // The stored folder when it exists or can be made with every missing level, else the
    // default (made when it can be; a failure there is ignored). The replacement is stored.
    CString GetOutputFolder();
    CString GetTempFolder();
    void SetOutputFolder(const CString& folder) { m_outputFolder = folder; }
    void SetTempFolder(const CString& folder) { m_tempFolder = folder; }

    // "<documents>/Qor Systems/Kestra Reelforge/40" (the home folder when the documents folder
    // cannot be told).
    static CString GetDefaultOutputFolder();
    // The local, fixed, writable place with the most free space plus "/KestraReelforge"; empty
    // when no place qualifies. Not created here.
    static CString GetDefaultTempFolder();

    // Appends a copy of every listed encoder, in order.
    void GetEncoderList(std::vector<CHardwareEncoder>& list) const;

    // Runs EncoderListWorker on a thread of its own over this group's holder; once per group.
    void StartEncoderWorker(LockedHolderHandle self);
    // Returns once the worker has ended (at once when none runs). Not under the group's lock.
    void JoinEncoderWorker();

private:
    friend int EncoderListWorker(LockedHolderHandle group);
    static std::span<const IntValue<CGeneralOptions>> Numbers();
    // The folder rule's second step on one stored folder. A private default is made for this
    // user alone (MakePrivateFolder), and refused when another user holds it.
    static void KeepFolderOrDefault(CString& folder, const CString& defaultFolder,
                                    bool privateDefault);

    int m_screensaver = 1;
    CString m_outputFolder;
    int m_prompt = 1;
    CString m_tempFolder;
    int m_useGPU = 1;
    std::vector<CHardwareEncoder> m_encoderList;
    int m_gpuType = 0;
    std::thread m_encoderWorker;
};

// Asks the recorder's engine (model 0) for its hardware encoders, then, under the group's lock,
// lists them (kind 2, then 3, then 1, each name once) and keeps the chosen kind when listed,
// else takes the first entry's; an engine that cannot list clears the use-hardware flag.
// Returns 0.
int EncoderListWorker(LockedHolderHandle group);

// The engine the encoder worker asks: the recorder's engine instance unless another was set
// (null goes back to it). Not owned. For tests.
void SetEncoderListEngine(QorVE::IQorVideoEngine* engine);

} // namespace recorder
