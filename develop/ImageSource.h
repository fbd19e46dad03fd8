// The bytes behind a still picture: the image plug-ins read the picture from the memory an
// ImageSource exposes instead of opening the file themselves. FileImageSource maps the file
// read-only (after following a ".lnk" shortcut) and notes the TIFF byte order of its data.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <string>

class ImageSource {
public:
    ImageSource() = default;
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;
    virtual ~ImageSource() = default;

    virtual bool Open() { return true; }
    virtual bool IsIntelByteOrder() { return true; }
    // True when the first n bytes can be read; available then becomes the whole size.
    virtual bool EnsureAvailable(std::uint32_t n);
    virtual void Close() {}
    // The path, or null; *flag (when given) is set for a path the plug-ins must not open.
    virtual const wchar_t* GetPath(int* flag);
    virtual void SetPath(const wchar_t* /*path*/) {}
    virtual bool PrefersExtensionLookup() { return false; }

    const std::uint8_t* GetData() const { return m_data; }
    std::uint32_t GetSize() const { return m_size; }
    std::uint32_t GetAvailable() const { return m_available; }

protected:
    const std::uint8_t* m_data = nullptr;
    std::uint32_t m_size = 0;
    std::uint32_t m_available = 0;
};

// What the plug-ins call to make sure the first n bytes of source (an ImageSource) can be
// read: EnsureAvailable's answer (1 or 0); *available (when given) gets the readable count.
std::int32_t ImageSourceReadCallback(void* source, std::uint32_t n, std::int32_t* available,
                                     void* extra);

class FileImageSource : public ImageSource {
public:
    // Nothing is opened yet; size 0 exposes the file from offset to its end.
    FileImageSource(const wchar_t* path, std::uint32_t fileOffset, std::uint32_t size);
    ~FileImageSource() override;

    // Maps the file; false, with everything closed, when it cannot be (a missing, empty or
    // unreadable file, or anything but a regular file).
    bool Open() override;
    bool IsIntelByteOrder() override { return m_intelByteOrder != 0; }
    // Whether the file was shortened while mapped, so that the bytes read lacked its end.
    bool WasShortened() const;
    void Close() override;
    const wchar_t* GetPath(int* flag) override;
    void SetPath(const wchar_t* path) override;

private:
    bool MapShrinkingViews();
    void ProbeByteOrder();

    std::wstring m_path;
    HANDLE m_file;
    HANDLE m_mapping = nullptr;
    std::uint32_t m_fileOffset;
    std::uint32_t m_intelByteOrder = 1;
};
