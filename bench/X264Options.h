// The settings x264 writes into the first pictures of every stream it encodes ("options: cabac=1
// ref=1 ... crf=23.0 ..."), read back from the files the sides of a benchmark wrote, so that the
// benchmark shows rather than assumes that every side encoded alike.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace rfbench {

// The "key=value" options of the first x264 stream in the file, empty when there is none.
inline std::map<std::string, std::string> ReadX264Options(const std::string& path) {
    // The note sits in the first coded picture, near the start of the media data.
    constexpr std::size_t kHead = 8 << 20;
    std::ifstream in(path, std::ios::binary);
    std::string head(kHead, '\0');
    in.read(head.data(), std::streamsize(kHead));
    head.resize(std::size_t(in.gcount()));
    std::map<std::string, std::string> options;
    const std::size_t note = head.find("x264 - core");
    const std::size_t start = note == std::string::npos ? note : head.find("options: ", note);
    if (start == std::string::npos)
        return options;
    const std::size_t end = head.find('\0', start);
    std::istringstream words(
        head.substr(start + 9, end == std::string::npos ? end : end - start - 9));
    for (std::string word; words >> word;) {
        const std::size_t equals = word.find('=');
        if (equals != std::string::npos)
            options[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return options;
}

// The options of `other` that differ from `reference`'s, as " key=value" each ("-" for one that
// is missing on that side); empty when they agree.
inline std::string X264Differences(const std::map<std::string, std::string>& reference,
                                   const std::map<std::string, std::string>& other) {
    std::string differences;
    for (const auto& [key, value] : reference) {
        const auto found = other.find(key);
        if (found == other.end())
            differences += " " + key + "=-";
        else if (found->second != value)
            differences += " " + key + "=" + found->second;
    }
    for (const auto& [key, value] : other)
        if (!reference.count(key))
            differences += " " + key + "=" + value;
    return differences;
}

} // namespace rfbench
