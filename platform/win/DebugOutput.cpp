/*
 * Hands debug text to the newest live capture and, if the environment asks for it, to standard
 * error as UTF-8. Captures form a chain through m_previous, and the shared sink points at its
 * newest end. The sink's mutex guards that chain, and each capture's own mutex guards its texts;
 * where both are needed the sink's is taken first, an order that new code must keep.
 */
#include "platform/win/DebugOutput.h"

#include "platform/win/NoDestructor.h"
#include "platform/win/TextConversion.h"
#include "platform/win/WidePrintf.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kDebugPrintBufferChars = 4096;

struct Sink {
    std::mutex mutex;
    CDebugOutputCapture* capture = nullptr;
};

Sink& TheSink() {
    static NoDestructor<Sink> sink;
    return sink.get();
}

// Asked again for each text, and only the exact value "1" turns the output on.
bool StandardErrorWanted() {
    const char* value = std::getenv("RF_DEBUG_OUTPUT");
    return value && std::strcmp(value, "1") == 0;
}

} // namespace

void OutputDebugStringW(LPCWSTR text) {
    if (!text)
        return;
    Sink& sink = TheSink();
    std::lock_guard guard(sink.mutex);
    // Done under the sink's mutex, which a capture's destructor also takes, so the capture cannot
    // leave the chain while text is being added.
    if (sink.capture)
        sink.capture->Add(text);
    if (StandardErrorWanted()) {
        const std::string utf8 = WideToUtf8(text);
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
        std::fflush(stderr);
    }
}

void DebugPrint(const wchar_t* format, ...) {
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    std::wstring text = WidePrintfV(format, args);
    va_end(args);
    // Longer text is cut to 4095 characters.
    if (text.size() > kDebugPrintBufferChars - 1)
        text.resize(kDebugPrintBufferChars - 1);
    OutputDebugStringW(text.c_str());
}

CDebugOutputCapture::CDebugOutputCapture() {
    Sink& sink = TheSink();
    std::lock_guard guard(sink.mutex);
    m_previous = sink.capture;
    sink.capture = this;
}

CDebugOutputCapture::~CDebugOutputCapture() {
    Sink& sink = TheSink();
    std::lock_guard guard(sink.mutex);
    // Captures end in the reverse order of their start; one that ends early leaves the chain
    // without cutting off the newer ones.
    if (sink.capture == this) {
        sink.capture = m_previous;
        return;
    }
    // With A, B and C started in that order, ending B makes C point to A.
    for (CDebugOutputCapture* c = sink.capture; c; c = c->m_previous) {
        if (c->m_previous == this) {
            c->m_previous = m_previous;
            break;
        }
    }
}

// Returns a copy, so the caller can go through it while other threads add more.
std::vector<std::wstring> CDebugOutputCapture::Texts() const {
    std::lock_guard guard(m_mutex);
    return m_texts;
}

std::wstring CDebugOutputCapture::Text() const {
    std::lock_guard guard(m_mutex);
    std::wstring joined;
    for (const auto& text : m_texts)
        joined += text;
    return joined;
}

// Goes to the newest capture only, never to standard error; without a capture the text is dropped.
void CDebugOutputCapture::Deliver(const std::string& utf8) {
    Sink& sink = TheSink();
    std::lock_guard guard(sink.mutex);
    if (sink.capture)
        sink.capture->Add(Utf8ToWide(utf8));
}

void CDebugOutputCapture::Add(std::wstring text) {
    std::lock_guard guard(m_mutex);
    m_texts.push_back(std::move(text));
}
