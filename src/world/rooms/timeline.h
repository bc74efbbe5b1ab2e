// Time lines: moments (a step with one action: an event bound to compiled
// code, or a script added at run time), the time-line table, and the
// time-line phase of the step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CEvent;
class CInstance;
struct TimeLineRecord;

// What a moment does. A tagged record rather than a pointer with a tag bit:
// pointers here are 8 bytes.
struct TimeLineAction {
  enum Kind : int32_t { kNone = 0, kEvent = 1, kScript = 2 };
  Kind kind = kNone;
  CEvent* event = nullptr;  // owned, for kEvent
  int32_t script = -1;      // for kScript
};

struct TimeLineMoment {
  int32_t step;
  TimeLineAction action;
};

class CTimeLine {
 public:
  CTimeLine() = default;
  ~CTimeLine();
  CTimeLine(const CTimeLine&) = delete;
  CTimeLine& operator=(const CTimeLine&) = delete;

  void Clear();
  void LoadFromChunk(const TimeLineRecord& record);
  bool Prepare();
  int32_t GetMomentCount() const { return int32_t(moments.size()); }
  int32_t GetMomentTime(int32_t index) const;
  // Null for an index out of range.
  const TimeLineAction* GetMomentEvent(int32_t index) const;
  int32_t FindMoment(int32_t step) const;
  int32_t FirstMomentAtOrAfter(double t) const;
  int32_t LastMomentAtOrBefore(double t) const;
  void AddScriptMoment(int32_t step, int32_t script);
  void ClearMoment(int32_t step);

 private:
  std::vector<TimeLineMoment> moments;  // ascending steps
};

// ---- the time-line table ----
void TimeLine_Init();
bool Timeline_Load(const std::vector<TimeLineRecord>& records);
bool TimeLine_Prepare();
void TimeLine_Free();
int32_t TimeLine_Number();
bool TimeLine_Exists(int32_t index);
const char* TimeLine_Name(int32_t index);
int32_t TimeLine_Find(const char* name);
CTimeLine* TimeLine_Data(int32_t index);
int32_t TimeLine_Add();
bool TimeLine_Delete(int32_t index);

// Runs moment `moment` of time line `timeLine` on the instance.
void Timeline_PerformMoment(CInstance* self, CInstance* other, int32_t timeLine, int32_t moment);
// The time-line phase: every qualifying instance with a running time line
// moves by its speed and performs the moments it passes.
void HandleTimelinesPhase();
