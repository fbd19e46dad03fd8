/*
 * Stores what is set on the fake cells and media and logs each setter as a line of text in one
 * shared list. The factories create the fakes, keep them in lists and hand out plain pointers, or
 * answer null when their failure switch is on. The shared state sits in static locals behind
 * accessor functions, and ResetFakeEngine returns it to its starting point.
 */
#include "FakeEngineCell.h"

using QorVE::layer::QorVECell;
using QorVE::layer::QorVECellMedia;
using QorVE::layer::QorVEFreezeFrame;
using QorVE::layer::QorVEGainCallback;

std::vector<std::string>& FakeEngineCalls() {
    // A static local is built on first use, so other files can bind references to it during their
    // own static initialisation, whatever the order.
    static std::vector<std::string> calls;
    return calls;
}

bool& FakeEngineMediaFails() {
    static bool fails = false;
    return fails;
}

bool& FakeEngineCellFails() {
    static bool fails = false;
    return fails;
}

std::vector<std::unique_ptr<FakeCellMedia>>& FakeEngineMedia() {
    static std::vector<std::unique_ptr<FakeCellMedia>> media;
    return media;
}

std::vector<std::unique_ptr<FakeCell>>& FakeEngineCells() {
    static std::vector<std::unique_ptr<FakeCell>> cells;
    return cells;
}

// Destroys the fakes the factories made, so pointers handed out earlier must not be used
// afterwards.
void ResetFakeEngine() {
    FakeEngineCalls().clear();
    FakeEngineMedia().clear();
    FakeEngineCells().clear();
    FakeEngineMediaFails() = false;
    FakeEngineCellFails() = false;
}

// The parts are not padded: 3 seconds and 15 frames at rate 30 give 3:15:0@30. Tests compare this
// text exactly.
std::string ShowEngineTime(const QorVE::VETimeStamp& t) {
    return std::to_string(t.seconds) + ":" + std::to_string(t.frames) + ":" +
           std::to_string(t.thousandths) + "@" + std::to_string(t.rate);
}

namespace {

void Record(std::string call) {
    FakeEngineCalls().push_back(std::move(call));
}

} // namespace

void FakeCellMedia::SetKind(int k) {
    kind = k;
    Record("media.kind " + std::to_string(k));
}

void FakeCellMedia::SetPath(LPCWSTR p) {
    // A null path is stored as empty text. The log entry leaves the path out, so a test has to
    // read the field to check it.
    path = p ? p : L"";
    Record("media.path");
}

void FakeCellMedia::SetInPoint(QorVE::VETimeStamp t) {
    inPoint = t;
    Record("media.in " + ShowEngineTime(t));
}

void FakeCellMedia::SetDuration(QorVE::VETimeStamp t) {
    duration = t;
    Record("media.duration " + ShowEngineTime(t));
}

void FakeCell::SetId(UINT v) {
    id = v;
    Record("cell.id " + std::to_string(v));
}

void FakeCell::SetBegin(QorVE::VETimeStamp t) {
    begin = t;
    Record("cell.begin " + ShowEngineTime(t));
}

void FakeCell::SetDuration(QorVE::VETimeStamp t) {
    duration = t;
    Record("cell.duration " + ShowEngineTime(t));
}

void FakeCell::SetCellMedia(QorVECellMedia* m) {
    // The cell takes a reference of its own, so the caller can release the one it got from the
    // factory: 1, then 2, then 1 again.
    if (m)
        m->AddRef();
    media = m;
    Record("cell.media");
}

void FakeCell::SetRotation(UINT d) {
    rotation = d;
    Record("cell.rotation " + std::to_string(d));
}

void FakeCell::SetGainCallback(QorVEGainCallback c) {
    gain = c;
    Record("cell.gain");
}

void FakeCell::SetCallbackContext(void* c) {
    context = c;
    Record("cell.context");
}

void FakeCell::SetSpeed(double s) {
    speed = s;
    // to_string writes six decimals, so a speed of 1.5 is logged as 1.500000.
    Record("cell.speed " + std::to_string(s));
}

void FakeCell::SetFreezeFrames(const std::vector<QorVEFreezeFrame>& f) {
    freezeFrames = f;
    Record("cell.freeze " + std::to_string(f.size()));
}

void FakeCell::AttachCell(QorVECell* cell) {
    if (cell)
        cell->AddRef();
    attachedCell = cell;
    Record("cell.attach");
}

void FakeCell::SetAttached(bool value) {
    attached = value;
    Record(std::string("cell.attached ") + (value ? "1" : "0"));
}

// The engine's factories, replaced by the recording fakes.
QorVECellMedia* QorVE::CreateCellMedia() {
    // On failure nothing is added to the media list. Creation is not logged in either case; the
    // log starts with the first setter.
    if (FakeEngineMediaFails())
        return nullptr;
    FakeEngineMedia().push_back(std::make_unique<FakeCellMedia>());
    return FakeEngineMedia().back().get();
}

QorVECell* QorVE::CreateCell() {
    if (FakeEngineCellFails())
        return nullptr;
    FakeEngineCells().push_back(std::make_unique<FakeCell>());
    // The pointer stays good while the list grows, because the list moves its unique_ptrs and not
    // the cells they own.
    return FakeEngineCells().back().get();
}
