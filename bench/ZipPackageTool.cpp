// Our side of the zip package comparison, as a whole process:
//   zip_package pack <archive> <file>...   the files by bare name, media stored, the project
//                                          (".rfpjx") deflated, as the export packs them
//   zip_package unpack <archive> <folder>  every entry into the existing folder
#include "platform/zip/ZipArchive.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "pack") == 0) {
        std::vector<rf::zip::ZipSource> files;
        for (int i = 3; i < argc; ++i) {
            const std::string path = argv[i];
            const std::string name = path.substr(path.find_last_of('/') + 1);
            const bool project = name.size() > 6 && name.compare(name.size() - 6, 6, ".rfpjx") == 0;
            files.push_back({path, name, project});
        }
        return rf::zip::PackFiles(argv[2], files) == rf::zip::ZipStatus::kOk ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "unpack") == 0) {
        std::vector<std::string> written;
        return rf::zip::UnpackArchive(argv[2], argv[3], written) == rf::zip::ZipStatus::kOk ? 0 : 1;
    }
    std::fprintf(stderr,
                 "usage: zip_package pack <archive> <file>... | unpack <archive> <folder>\n");
    return 2;
}
