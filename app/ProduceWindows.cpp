/*
 * Makes a new production wizard or progress window on each call and hands its ownership to the
 * caller.
 */
#include "app/ProduceWindows.h"

#include "produce/DlgProduceProcess.h"
#include "produce/ProduceWizard.h"

std::unique_ptr<IProduceWizard> CProduceWindows::MakeWizard(CWnd* parent) {
    return std::make_unique<CProduceWizard>(parent);
}

std::unique_ptr<IProduceProcessWindow> CProduceWindows::MakeProgressWindow() {
    return std::make_unique<CDlgProduceProcess>();
}
