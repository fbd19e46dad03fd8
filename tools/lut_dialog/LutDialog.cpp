// Shows the dialog of a LUT file that has gone missing, at a DPI given on the command line,
// until it is answered.
#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinApp.h"
#include "properties/LUTFileReader.h"

#include <cstdio>
#include <cstdlib>

namespace {

class CLutDialogApp : public CWinApp {
public:
    explicit CLutDialogApp(int dpi) : CWinApp(L"lut_dialog"), m_dpi(dpi) {}

    BOOL InitInstance() override {
        SetScreenDpiOverride(m_dpi);
        const std::int32_t remove =
            ShowMissingLUTDialog(L"/home/user/Looks/Teal & Orange 100%.cube");
        std::printf("remove from list: %d\n", remove);
        return FALSE;
    }

private:
    int m_dpi;
};

} // namespace

int main(int argc, char** argv) {
    const int dpi = argc > 1 ? std::atoi(argv[1]) : 96;
    CLutDialogApp app(dpi > 0 ? dpi : 96);
    return AfxWinMain(argc, argv);
}
