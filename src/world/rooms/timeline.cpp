/*
 * Keeps the game's time lines, each a list of moments pairing a step with an action that is either
 * event code or a script index, in a table of pointers and names indexed by time-line number.
 * Loading builds event moments from records, Prepare readies their code with the error context
 * naming each moment, and scripts add or clear moments at run time. Each step,
 * HandleTimelinesPhase walks the room's active instances and, for every running time line,
 * performs the moments its position passes over in the direction of its speed, then advances the
 * position and, when looping, wraps it. Timeline_PerformMoment saves and restores the runner's
 * event type, number and object around each moment.
 */
#include "world/rooms/timeline.h"

#include <cstdio>

#include "assets/image_records.h"
#include "core/error.h"
#include "core/value.h"
#include "object/builtin_variables.h"
#include "object/instance.h"
#include "object/scripts.h"
#include "world/rooms/event_dispatch.h"
#include "world/runner/main_loop.h"
#include "world/rooms/object_def.h"
#include "world/rooms/room.h"
#include "world/runner/runner_globals.h"

namespace {

// Owns every non-null time line; null slots are records not present or deleted time lines, and
// s_names runs parallel.
std::vector<CTimeLine*> s_timeLines;
std::vector<std::string> s_names;

// Only event actions own heap memory; resetting the action afterwards leaves no dangling event
// pointer in the moment.
void FreeAction(TimeLineAction* a) {
  if (a->kind == TimeLineAction::kEvent) delete a->event;
  *a = TimeLineAction();
}

}  // namespace

CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::Clear() {
  for (TimeLineMoment& m : moments) FreeAction(&m.action);
  moments.clear();
}

// Only the first code id of each moment is loaded, and a moment with none gets an empty event;
// moments keep the record's order.
void CTimeLine::LoadFromChunk(const TimeLineRecord& r) {
  Clear();
  for (const MomentRecord& m : r.moments) {
    TimeLineMoment moment{m.step, {}};
    moment.action.kind = TimeLineAction::kEvent;
    moment.action.event = new CEvent();
    if (!m.codeIds.empty()) moment.action.event->LoadFromCodeId(m.codeIds.front());
    moments.push_back(moment);
  }
}

bool CTimeLine::Prepare() {
  // The error context names the time-line event and then each moment's step, so a failing prepare
  // reports which moment failed; the first failure stops the pass.
  g_ErrorState.context.eventType = EVENT_TIMELINE_MOMENT;
  for (const TimeLineMoment& m : moments) {
    g_ErrorState.context.eventSubtype = m.step;
    if (m.action.kind == TimeLineAction::kEvent && !m.action.event->Prepare()) return false;
  }
  return true;
}

// An out-of-range index gives 0, the same as a moment at step 0.
int32_t CTimeLine::GetMomentTime(int32_t i) const {
  return (i >= 0 && i < GetMomentCount()) ? moments[size_t(i)].step : 0;
}

const TimeLineAction* CTimeLine::GetMomentEvent(int32_t i) const {
  return (i >= 0 && i < GetMomentCount()) ? &moments[size_t(i)].action : nullptr;
}

int32_t CTimeLine::FindMoment(int32_t step) const {
  for (int32_t i = 0; i < GetMomentCount(); ++i)
    if (moments[size_t(i)].step == step) return i;
  return -1;
}

// Index of the first moment with step >= t, or the count when there is none: with steps 0, 10, 20,
// t 5 gives 1 and t 25 gives 3.
int32_t CTimeLine::FirstMomentAtOrAfter(double t) const {
  const int32_t n = GetMomentCount();
  if (n == 0) return 0;
  if (t > double(moments[size_t(n - 1)].step)) return n;
  int32_t i = 0;
  while (i < n && double(moments[size_t(i)].step) < t) ++i;
  return i;
}

// Index of the last moment with step <= t, or -1: with steps 0, 10, 20, t 15 gives 1 and t -1
// gives -1.
int32_t CTimeLine::LastMomentAtOrBefore(double t) const {
  const int32_t n = GetMomentCount();
  if (n == 0 || double(moments[0].step) > t) return -1;
  int32_t i = n - 1;
  while (i > 0 && double(moments[size_t(i)].step) > t) --i;
  return i;
}

// A step that already holds a moment is left as it is; otherwise the new one goes before the first
// later moment, so adding step 10 to steps 0 and 20 places it at index 1.
void CTimeLine::AddScriptMoment(int32_t step, int32_t script) {
  if (FindMoment(step) >= 0) return;
  size_t at = 0;
  while (at < moments.size() && moments[at].step < step) ++at;
  TimeLineMoment m{step, {}};
  m.action.kind = TimeLineAction::kScript;
  m.action.script = script;
  moments.insert(moments.begin() + std::ptrdiff_t(at), m);
}

// Moments after the cleared one move down one index.
void CTimeLine::ClearMoment(int32_t step) {
  const int32_t i = FindMoment(step);
  if (i < 0) return;
  FreeAction(&moments[size_t(i)].action);
  moments.erase(moments.begin() + i);
}

// ---- the table ----

void TimeLine_Init() { TimeLine_Free(); }

bool Timeline_Load(const std::vector<TimeLineRecord>& records) {
  TimeLine_Free();
  s_timeLines.assign(records.size(), nullptr);
  s_names.assign(records.size(), std::string());
  for (size_t i = 0; i < records.size(); ++i) {
    if (!records[i].present) continue;
    s_timeLines[i] = new CTimeLine();
    s_timeLines[i]->LoadFromChunk(records[i]);
    s_names[i] = records[i].name ? records[i].name : "";
  }
  return true;
}

bool TimeLine_Prepare() {
  for (size_t i = 0; i < s_timeLines.size(); ++i) {
    if (!s_timeLines[i]) continue;
    // The error context carries the time-line number while its moments are prepared.
    g_ErrorState.context.objectIndex = int32_t(i);
    if (!s_timeLines[i]->Prepare()) return false;
  }
  return true;
}

void TimeLine_Free() {
  for (CTimeLine* t : s_timeLines) delete t;
  s_timeLines.clear();
  s_names.clear();
}

int32_t TimeLine_Number() { return int32_t(s_timeLines.size()); }

bool TimeLine_Exists(int32_t i) { return i >= 0 && i < TimeLine_Number() && s_timeLines[size_t(i)]; }

const char* TimeLine_Name(int32_t i) { return TimeLine_Exists(i) ? s_names[size_t(i)].c_str() : "<undefined>"; }

int32_t TimeLine_Find(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < TimeLine_Number(); ++i)
    if (s_timeLines[size_t(i)] && s_names[size_t(i)] == name) return i;
  return -1;
}

CTimeLine* TimeLine_Data(int32_t i) { return TimeLine_Exists(i) ? s_timeLines[size_t(i)] : nullptr; }

// Appended under a generated name such as "__newtimeline2"; 40 bytes hold any int32 suffix.
int32_t TimeLine_Add() {
  const int32_t index = TimeLine_Number();
  char name[40];
  std::snprintf(name, sizeof name, "__newtimeline%d", index);
  s_timeLines.push_back(new CTimeLine());
  s_names.emplace_back(name);
  return index;
}

// The slot stays, empty: instances hold time-line indices as numbers and
// the other time lines keep theirs.
bool TimeLine_Delete(int32_t i) {
  if (!TimeLine_Exists(i)) return false;
  delete s_timeLines[size_t(i)];
  s_timeLines[size_t(i)] = nullptr;
  s_names[size_t(i)].clear();
  return true;
}

// ---- running moments ----

void Timeline_PerformMoment(CInstance* self, CInstance* other, int32_t timeLine, int32_t moment) {
  // Nothing runs while a room change is pending.
  if (New_Room != kNewRoomNone) return;
  CTimeLine* t = TimeLine_Data(timeLine);
  const TimeLineAction* action = t ? t->GetMomentEvent(moment) : nullptr;
  if (!action || action->kind == TimeLineAction::kNone) return;
  RunnerVariables& v = g_RunnerVars;
  // Saved so that a moment run from inside another event leaves that event's values as they were
  // once it returns.
  const int32_t savedType = v.eventType, savedNumber = v.eventNumber, savedObject = v.eventObject;
  v.eventType = EVENT_TIMELINE_MOMENT;
  v.eventNumber = t->GetMomentTime(moment);
  v.eventObject = timeLine;
  if (action->kind == TimeLineAction::kScript) {
    // The script's result is discarded and released.
    RValue result;
    RValue_SetUndefined(&result);
    Script_Perform(action->script, self, other, 0, &result, nullptr);
    RValue_Release(&result);
  } else if (action->event) {
    action->event->Execute(self, other);
  }
  v.eventType = savedType;
  v.eventNumber = savedNumber;
  v.eventObject = savedObject;
}

namespace {

// Moments whose steps lie in [from, to), in ascending order. The time line
// is looked up again after every moment: a moment may delete it or clear
// moments.
void PerformAscending(CInstance* i, int32_t index, double from, double to) {
  for (;;) {
    CTimeLine* t = TimeLine_Data(index);
    if (!t) return;
    const int32_t m = t->FirstMomentAtOrAfter(from);
    // Stops when no moment is left or the next one lies at or past to.
    if (m >= t->GetMomentCount() || !(double(t->GetMomentTime(m)) < to)) return;
    const int32_t step = t->GetMomentTime(m);
    Timeline_PerformMoment(i, i, index, m);
    // When a moment switched the instance to another time line, the rest of the old line's moments
    // for this step are dropped.
    if (i->timeline_index != index) return;
    from = double(step) + 1;  // steps are whole: the next moment is at least one step on
  }
}

// Moments from the last with step <= from down to (not including) the first
// with step >= to, in descending order.
void PerformDescending(CInstance* i, int32_t index, double from, double to) {
  for (;;) {
    CTimeLine* t = TimeLine_Data(index);
    if (!t) return;
    const int32_t m = t->LastMomentAtOrBefore(from);
    // Recomputed each round because a moment may have cleared others, shifting indices.
    const int32_t stop = t->FirstMomentAtOrAfter(to);
    // With steps 0, 10, 20, from 20 to 10 performs 20 and then 10, and stops before 0.
    if (m < 0 || m < stop) return;
    const int32_t step = t->GetMomentTime(m);
    Timeline_PerformMoment(i, i, index, m);
    if (i->timeline_index != index) return;
    // Steps are whole, so the next lower moment lies at most at step - 1.
    from = double(step) - 1;
  }
}

}  // namespace

void HandleTimelinesPhase() {
  if (!Run_Room) return;
  // The step raised the stamp before calling the phase.
  const uint64_t stamp = g_CreationStamp - 1;
  CInstance* next = nullptr;
  for (CInstance* i = Run_Room->active.head; i; i = next) {
    // The next instance is read before any moment runs, as a moment may change this instance's
    // place in the list.
    next = i->next;
    if (!Instance_QualifiesForPhase(i, stamp) || !i->timeline_running) continue;
    const int32_t index = i->timeline_index;
    CTimeLine* t = TimeLine_Data(index);
    if (!t || t->GetMomentCount() == 0) continue;
    // Read before any moment runs, so a moment's own assignment to the position can be told apart
    // from the step's advance.
    const float p = i->timeline_position, s = i->timeline_speed, q = i->timelinePrevious;
    if (s > 0) {
      PerformAscending(i, index, p, double(p) + double(s));
    } else if (s < 0) {
      PerformDescending(i, index, p, double(p) + double(s));
    } else {
      // With speed 0, performs the moments a script jumped over since the last step: previous 5
      // and position 12 run those at steps 5 to 11.
      PerformAscending(i, index, q, p);
    }
    // Advances only when no moment set the position itself: position 10 with speed 2 becomes 12.
    if (s != 0 && i->timeline_position == p) i->timeline_position = p + s;
    // Keeps the position before the advance, which the speed-0 case reads next step.
    i->timelinePrevious = p;
    // Looked up again, as a moment may have switched or deleted the time line.
    t = TimeLine_Data(i->timeline_index);
    if (!i->timeline_loop || !t || t->GetMomentCount() == 0) continue;
    const float last = float(t->GetMomentTime(t->GetMomentCount() - 1));
    // Looping: with the last moment at step 20, position 21 wraps to 0, and a backward position
    // below 0 wraps to 20.
    if (s >= 0 && i->timeline_position > last) i->timeline_position = 0;
    if (s < 0 && i->timeline_position < 0) i->timeline_position = last;
  }
}
