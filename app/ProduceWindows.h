// CProduceWindows: the program's produce windows, installed at start-up for the main frame: the
// production wizard and the progress window. Main thread only.
#pragma once

#include "produce/ProduceWindowsInterface.h"

class CProduceWindows : public IProduceWindows {
public:
    std::unique_ptr<IProduceWizard> MakeWizard(CWnd* parent) override;
    std::unique_ptr<IProduceProcessWindow> MakeProgressWindow() override;
};
