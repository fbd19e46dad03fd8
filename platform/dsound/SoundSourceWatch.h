// Sources of the sound server coming and going, heard on a thread of the watch's own.
#pragma once

#include <functional>
#include <memory>
#include <string>

class CSoundSourceWatch {
public:
    enum class Change { Arrived, Removed };
    // Called on the watch's thread with the source's name; monitors of outputs too.
    using Handler = std::function<void(Change change, const std::string& sourceName)>;

    // Watches from the moment the server answers; null (logged) without a server. The
    // sources there already are not reported.
    static std::unique_ptr<CSoundSourceWatch> Start(Handler handler);
    // Stops the thread; never from the handler.
    ~CSoundSourceWatch();
    CSoundSourceWatch(const CSoundSourceWatch&) = delete;
    CSoundSourceWatch& operator=(const CSoundSourceWatch&) = delete;

    struct Impl;

private:
    explicit CSoundSourceWatch(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};
