/*
 * Appends snap points to the list, which then owns them.
 */
#include "app/AlignmentManager.h"

void CAlignmentManager::AddAlignment(std::unique_ptr<CAlignment> alignment) {
    if (alignment)
        m_alignments.push_back(std::move(alignment));
}
