// herald_log_child COUNT TAG: logs COUNT lines "TAG n" through the client log and writes them as
// one batch, as a second program sharing "HR2.log" would.
#include "notices/HeraldLog.h"
#include "platform/win/TextConversion.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const int count = std::atoi(argv[1]);
    for (int i = 0; i < count; ++i)
        HeraldLog(Utf8ToWide(std::string(argv[2]) + " " + std::to_string(i)));
    Log* log = Log::Existing();
    if (!log)
        return 1;
    log->Impl().Flush();
    return 0;
}
