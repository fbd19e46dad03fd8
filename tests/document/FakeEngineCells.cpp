/*
 * Records calls on fake engine cells and media in namespace-level variables. Each setter stores
 * its value and appends a line to g_calls, so calls on cells and on media share one order. The
 * factories keep their objects in g_cells and g_media, which own them, and return plain pointers.
 * ResetFakeEngine empties the lists and turns both failure switches off.
 */
#include "FakeEngineCells.h"

using namespace QorVE::layer;

std::vector<std::string> g_calls;
// While true, CreateCellMedia answers null; the next switch does the same for CreateCell. They
// stay set until changed or reset.
bool g_failMediaCreation = false;
bool g_failCellCreation = false;
std::vector<std::unique_ptr<FakeCellMedia>> g_media;
std::vector<std::unique_ptr<FakeCell>> g_cells;

// For example, 2 seconds at rate 30 becomes 2:0:0@30, with no padding.
std::string Show(const QorVE::VETimeStamp& t) {
    return std::to_string(t.seconds) + ":" + std::to_string(t.frames) + ":" +
           std::to_string(t.thousandths) + "@" + std::to_string(t.rate);
}

void ResetFakeEngine() {
    g_calls.clear();
    // Deletes the media, and the next line the cells, so pointers from before the reset are no
    // longer usable.
    g_media.clear();
    g_cells.clear();
    g_failMediaCreation = false;
    g_failCellCreation = false;
}

void FakeCellMedia::SetKind(int k) {
    kind = k;
    g_calls.push_back("media.kind " + std::to_string(k));
}

void FakeCellMedia::SetPath(LPCWSTR p) {
    // Null becomes empty text, since a wstring cannot be assigned from a null pointer.
    path = p ? p : L"";
    g_calls.push_back("media.path");
}

void FakeCellMedia::SetInPoint(QorVE::VETimeStamp t) {
    inPoint = t;
    g_calls.push_back("media.in " + Show(t));
}

void FakeCellMedia::SetDuration(QorVE::VETimeStamp t) {
    duration = t;
    g_calls.push_back("media.duration " + Show(t));
}

void FakeCell::SetId(UINT v) {
    id = v;
    g_calls.push_back("cell.id " + std::to_string(v));
}

void FakeCell::SetBegin(QorVE::VETimeStamp t) {
    begin = t;
    g_calls.push_back("cell.begin " + Show(t));
}

void FakeCell::SetDuration(QorVE::VETimeStamp t) {
    duration = t;
    g_calls.push_back("cell.duration " + Show(t));
}

void FakeCell::SetCellMedia(QorVECellMedia* m) {
    // Null is accepted and clears the pointer; otherwise the cell adds its own reference to the
    // caller's.
    if (m)
        m->AddRef();
    media = m;
    g_calls.push_back("cell.media");
}

void FakeCell::SetRotation(UINT d) {
    rotation = d;
    g_calls.push_back("cell.rotation " + std::to_string(d));
}

void FakeCell::SetGainCallback(QorVEGainCallback c) {
    gain = c;
    g_calls.push_back("cell.gain");
}

void FakeCell::SetCallbackContext(void* c) {
    context = c;
    g_calls.push_back("cell.context");
}

void FakeCell::SetSpeed(double s) {
    speed = s;
    g_calls.push_back("cell.speed " + std::to_string(s));
}

void FakeCell::SetFreezeFrames(const std::vector<QorVEFreezeFrame>& f) {
    // Keeps a copy, so the caller's vector may change or go away; the log shows just the number of
    // frames.
    freezeFrames = f;
    g_calls.push_back("cell.freeze " + std::to_string(f.size()));
}

void FakeCell::AttachCell(QorVECell* cell) {
    // Counted like the media: one reference for this cell, none for null.
    if (cell)
        cell->AddRef();
    attachedCell = cell;
    g_calls.push_back("cell.attach");
}

void FakeCell::SetAttached(bool value) {
    attached = value;
    g_calls.push_back(std::string("cell.attached ") + (value ? "1" : "0"));
}

// The engine's factories, replaced by the recording fakes.
QorVECellMedia* QorVE::CreateCellMedia() {
    if (g_failMediaCreation)
        return nullptr;
    // The list owns the new object, whose count starts at 1 for the caller. Releasing it lowers
    // the count but does not delete it.
    g_media.push_back(std::make_unique<FakeCellMedia>());
    return g_media.back().get();
}

QorVECell* QorVE::CreateCell() {
    if (g_failCellCreation)
        return nullptr;
    g_cells.push_back(std::make_unique<FakeCell>());
    // Later additions may move the list's storage but not the cell, so the pointer holds until the
    // list is cleared.
    return g_cells.back().get();
}
