/*
 * Makes the shared image, turning a null path into an empty one.
 */
#include "develop/SharedImage.h"

std::shared_ptr<Image> MakeSharedImageFromFile(const wchar_t* path) {
    return std::make_shared<Image>(path != nullptr ? path : L"", 0);
}
