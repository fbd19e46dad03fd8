#include "imaging/ImagePyramid.h"

CDIBPtr CImagePyramid::GetLevel(int n) const {
    if (n < 0 || n >= m_levelCount || !m_levels)
        return CDIBPtr();
    return m_levels[std::size_t(n)];
}

void CImagePyramid::Clear() noexcept {
    m_levels.reset();
    m_levelCount = 0;
}
