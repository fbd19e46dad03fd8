#include "settings/ProduceOptions.h"

namespace {

struct TextValue {
    CString CProduceOptions::*field;
    LPCWSTR name;
    LPCWSTR defaultValue;
};

const TextValue kTexts[] = {
    {&CProduceOptions::outputFormat, L"OutputFormat", L"MP4"},
    {&CProduceOptions::outputVideoCodec, L"OutputVideoCodec", L"H264"},
    {&CProduceOptions::outputVideoFrameSize, L"OutputVideoFrameSize", L"1280x720"},
    {&CProduceOptions::outputVideoBitrate, L"OutputVideoBitrate", L"30000"},
    {&CProduceOptions::outputVideoFrameRate, L"OutputVideoFrameRate", L"29.97"},
    {&CProduceOptions::outputAudioCodec, L"OutputAudioCodec", L"AAC"},
    {&CProduceOptions::outputAudioSampleRate, L"OutputAudioSampleRate", L"48000"},
    {&CProduceOptions::outputAudioChannel, L"OutputAusioChannel", L"2"},
    {&CProduceOptions::outputAudioBitrate, L"OutputAudioBitrate", L"128"},
};

} // namespace

CProduceOptions::CProduceOptions(const CString& registryKey) : COptionsTemplate(registryKey) {
    Load();
}

void CProduceOptions::Load() {
    const CFallbackRegKey key = OpenKey();
    outputType = rf::options::ReadInt(key, L"OutputType", 0);
    outputLoopCount = rf::options::ReadInt(key, L"OutputLoopCount", 0);
    for (const TextValue& text : kTexts)
        this->*text.field = rf::options::ReadString(key, text.name, text.defaultValue);
}

void CProduceOptions::Save() {
    CFallbackRegKey key = OpenKey();
    rf::options::WriteInt(key, L"OutputType", outputType);
    rf::options::WriteInt(key, L"OutputLoopCount", outputLoopCount);
    for (const TextValue& text : kTexts)
        rf::options::WriteString(key, text.name, this->*text.field);
}
