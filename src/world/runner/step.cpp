/*
 * Runs one game step. DoAStep records the step's delta time, collects garbage, applies any pending
 * load and updates input. If the game is not paused for lost focus, it saves each active
 * instance's previous position and advances its animation. Then it runs the event phases in a
 * fixed order: begin step, network, timelines, alarms, keyboard, joystick, mouse, normal step,
 * movement, outside and boundary checks, async, collision and end step. After every phase,
 * UpdateActiveLists applies pending activations, object changes and depth changes, and a pending
 * room change ends the step. Each phase starts by taking a creation stamp. Work outside this file
 * comes through g_WorldHooks.
 */
#include <cmath>

#include "builtins/builtins.h"
#include "store/store_client.h"
#include "core/timer.h"
#include "gfx/debug_overlay.h"
#include "gfx/render_state.h"
#include "gfx/sprite.h"
#include "input/io.h"
#include "object/builtin_variables.h"
#include "object/gc.h"
#include "object/instance.h"
#include "object/object_modes.h"
#include "world/rooms/event_dispatch.h"
#include "world/runner/game_window.h"
#include "world/runner/main_loop.h"
#include "world/rooms/object_def.h"
#include "world/runner/options.h"
#include "world/runner/pingback.h"
#include "world/rooms/room.h"
#include "world/runner/runner_globals.h"
#include "world/saves/saved_game.h"
#include "world/runner/step.h"
#include "world/world.h"

// Any of these pointers may be null, and Call then skips that hook. stepPhysics returns true when
// it has moved the instances itself.
WorldPhaseHooks g_WorldHooks;

namespace {

// Every phase dispatcher starts here: the stamp before the raise is the one
// instances are compared with.
uint64_t BeginPhase() { return g_CreationStamp++; }

// Any New_Room value other than kNewRoomNone counts as a requested room change.
bool Pending() { return New_Room != kNewRoomNone; }

void Call(void (*hook)()) {
  if (hook) hook();
}

}  // namespace

void HandleStep(int32_t subtype) {
  const uint64_t stamp = BeginPhase();
  // The stamp goes to ForEachListed with the event, so instances can be compared against the
  // moment this phase began.
  ForEachListed(ev_step, subtype, stamp, [subtype](CInstance* i) { Instance_PerformEvent(i, i, ev_step, subtype); });
}

void HandleAlarm() {
  const uint64_t stamp = BeginPhase();
  // Each alarm index is dispatched as its own pass over the instances listed for that alarm.
  for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) {
    ForEachListed(ev_alarm, a, stamp, [a](CInstance* i) {
      // A negative alarm is inactive. Otherwise it counts down and fires when it reaches zero. An
      // alarm set to 3 fires on the third step. On the next step, 0 drops to -1 without firing.
      if (i->alarm[a] < 0) return;
      --i->alarm[a];
      if (i->alarm[a] == 0) Instance_PerformEvent(i, i, ev_alarm, a);
    });
  }
}

void HandleTimelines() {
  // This phase only takes a stamp, and the hook does the work. DoAStep calls it only when some
  // instance has a running timeline.
  BeginPhase();
  Call(g_WorldHooks.handleTimelines);
}

void UpdateInstanceAnimation(CInstance* i) {
  // In the old format, no sprite is looked up and image_speed is added as it stands.
  CSprite* sprite = g_ObjectModes.newFormat ? Sprite_Data(i->sprite_index) : nullptr;
  if (!sprite) {
    i->image_index += i->image_speed;
  } else if (sprite->speedType == 1) {
    // Frames per game frame.
    i->image_index += i->image_speed * sprite->playbackSpeed;
  } else {
    // Frames per second, spread over the game timer's frames.
    const double fps = g_GameTimer.GetSpeed();
    if (fps != 0) i->image_index = float(double(i->image_index) + i->image_speed * sprite->playbackSpeed / fps);
  }
  const int32_t n = i->GetImageNumber();
  const float whole = std::trunc(i->image_index);
  // The index wraps at most once per step. For example, with 4 frames an index of 4.3 becomes 0.3
  // and -0.2 becomes 3.8, and each wrap raises Animation End.
  if (whole >= float(n)) {
    i->image_index -= float(n);
    Instance_PerformEvent(i, i, ev_other, ev_animation_end);
  } else if (i->image_index < 0) {
    i->image_index += float(n);
    Instance_PerformEvent(i, i, ev_other, ev_animation_end);
  }
}

bool HandleInstanceMovement(bool anyPath) {
  // When the physics hook handles movement, friction, gravity, paths and position updates are all
  // skipped here. DoAStep also skips the collision hook.
  if (g_WorldHooks.stepPhysics && g_WorldHooks.stepPhysics(anyPath)) return true;
  const uint64_t stamp = BeginPhase();
  if (!Run_Room) return false;
  CInstance* next = nullptr;
  for (CInstance* i = Run_Room->active.head; i; i = next) {
    // next is read before the events run, so the loop can go on even if the current instance's
    // links change.
    next = i->next;
    i->ApplyFrictionGravity();
    // advancePath returns true when the path ends. End of Path is raised only for instances whose
    // stamp is no later than this phase's start.
    if (g_WorldHooks.advancePath && g_WorldHooks.advancePath(i) && i->creationStamp <= stamp) {
      Instance_PerformEvent(i, i, ev_other, ev_end_of_path);
    }
    // Speed is applied after the path has moved the instance.
    i->SetPosition(i->x + i->hspeed, i->y + i->vspeed);
  }
  return false;
}

namespace {

bool HasMask(CInstance* i) {
  SpriteInfo s{};
  // The mask sprite is used when set, otherwise the instance's own sprite. The result is true when
  // the world knows that sprite.
  return g_InstanceWorld->Sprite(i->mask_index >= 0 ? i->mask_index : i->sprite_index, &s);
}

void OutsideRoom(CInstance* i) {
  const float w = float(Run_Room->width), h = float(Run_Room->height);
  bool inside;
  if (!HasMask(i)) {
    // Without a sprite, only the origin is tested, and the room's edges count as inside. For
    // example, x equal to the room width is still inside.
    inside = i->x >= 0 && i->x <= w && i->y >= 0 && i->y <= h;
  } else {
    if (i->bboxDirty) i->Compute_BoundingBox();
    inside = i->bbox_right >= 0 && float(i->bbox_left) <= w && i->bbox_bottom >= 0 && float(i->bbox_top) <= h;
  }
  if (inside) {
    i->outsideRoom = 0;
    return;
  }
  // outsideRoom latches the event, so it fires once on leaving the room. It is cleared only when
  // the instance comes back inside.
  if (!i->outsideRoom) {
    // Set before the event runs, so that an event moving it does not fire
    // twice.
    i->outsideRoom = 1;
    Instance_PerformEvent(i, i, ev_other, ev_outside);
  }
}

void IntersectBoundary(CInstance* i) {
  const float w = float(Run_Room->width), h = float(Run_Room->height);
  bool fires;
  if (!HasMask(i)) {
    fires = i->x < 0 || i->x > w || i->y < 0 || i->y > h;
  } else {
    if (i->bboxDirty) i->Compute_BoundingBox();
    // Unlike Outside Room, this event has no latch. It fires on every step in which any side of
    // the box lies past a room edge.
    fires = i->bbox_left < 0 || float(i->bbox_right) > w || i->bbox_top < 0 || float(i->bbox_bottom) > h;
  }
  if (fires) Instance_PerformEvent(i, i, ev_other, ev_boundary);
}

// A view's visible rectangle; `turned` for a legacy view with an angle.
struct ViewRegion {
  double left, top, right, bottom;
  bool turned;
  double cx, cy, halfW, halfH, angle;
};

ViewRegion RegionOf(const RoomViewVars& v) {
  ViewRegion r{};
  // Angles up to 0.0001 degrees count as unrotated. Their bounds are rounded to the nearest
  // integer, while a turned view's bounds are truncated.
  if (v.angle <= 0.0001f) {
    r.left = std::nearbyint(double(v.xview));
    r.top = std::nearbyint(double(v.yview));
    r.right = std::nearbyint(double(v.xview) + double(v.wview));
    r.bottom = std::nearbyint(double(v.yview) + double(v.hview));
    return r;
  }
  r.turned = true;
  r.halfW = double(v.wview) / 2;
  r.halfH = double(v.hview) / 2;
  r.cx = double(v.xview) + r.halfW;
  r.cy = double(v.yview) + r.halfH;
  r.angle = double(v.angle) * 3.1415927410125732 / 180.0;
  const double c = std::cos(r.angle), s = std::sin(r.angle);
  double xs[4], ys[4];
  // The four corners are rotated about the view's centre, and the loop below takes their
  // axis-aligned box. A 100×50 view turned 90 degrees gives a box about 50 wide and 100 tall
  // around the same centre.
  const double ox[4] = {-r.halfW, r.halfW, r.halfW, -r.halfW}, oy[4] = {-r.halfH, -r.halfH, r.halfH, r.halfH};
  for (int k = 0; k < 4; ++k) {
    xs[k] = r.cx + ox[k] * c - oy[k] * s;
    ys[k] = r.cy + ox[k] * s + oy[k] * c;
  }
  r.left = r.right = xs[0];
  r.top = r.bottom = ys[0];
  for (int k = 1; k < 4; ++k) {
    r.left = std::fmin(r.left, xs[k]);
    r.right = std::fmax(r.right, xs[k]);
    r.top = std::fmin(r.top, ys[k]);
    r.bottom = std::fmax(r.bottom, ys[k]);
  }
  r.left = std::trunc(r.left);
  r.right = std::trunc(r.right);
  r.top = std::trunc(r.top);
  r.bottom = std::trunc(r.bottom);
  return r;
}

// A point in the turned rectangle's own frame: the offset from the centre
// turned back by the view's angle.
void ToViewFrame(const ViewRegion& r, double x, double y, double* u, double* w) {
  const double c = std::cos(r.angle), s = std::sin(r.angle);
  const double dx = x - r.cx, dy = y - r.cy;
  *u = dx * c + dy * s;
  *w = -dx * s + dy * c;
}

// For each of the four edges of the turned rectangle: how many of the
// points lie on its outer side or on it, and whether one lies strictly out.
void EdgeCounts(const ViewRegion& r, const double* xs, const double* ys, int n, bool* anyEdgeAllOut,
                bool* anyStrictlyOut) {
  *anyEdgeAllOut = false;
  *anyStrictlyOut = false;
  for (int edge = 0; edge < 4; ++edge) {
    int outOrOn = 0;
    for (int k = 0; k < n; ++k) {
      double u, w;
      ToViewFrame(r, xs[k], ys[k], &u, &w);
      // Edges 0 to 3 are left, right, top and bottom in the view's own frame. A value of d at or
      // above zero means on or beyond that edge.
      const double d = edge == 0 ? -u - r.halfW : edge == 1 ? u - r.halfW : edge == 2 ? -w - r.halfH : w - r.halfH;
      if (d >= 0) ++outOrOn;
      if (d > 0) *anyStrictlyOut = true;
    }
    // When every point is past one edge, that edge separates the points from the view.
    if (outOrOn == n) *anyEdgeAllOut = true;
  }
}

void ViewEvents(CInstance* i, int32_t view, const ViewRegion& r, bool boundary) {
  const bool mask = HasMask(i);
  if (mask && i->bboxDirty) i->Compute_BoundingBox();
  if (!boundary) {
    bool fires;
    if (!mask) {
      fires = i->x < r.left || i->x > r.right || i->y < r.top || i->y > r.bottom;
      // A point inside the axis-aligned box of a turned view can still lie outside the rotated
      // rectangle, so it is tested in the view's own frame.
      if (!fires && r.turned) {
        double u, w;
        ToViewFrame(r, i->x, i->y, &u, &w);
        fires = std::fabs(u) > r.halfW || std::fabs(w) > r.halfH;
      }
    } else {
      fires = i->bbox_right < r.left || i->bbox_left > r.right || i->bbox_bottom < r.top || i->bbox_top > r.bottom;
      if (!fires && r.turned) {
        const double xs[4] = {double(i->bbox_left), double(i->bbox_right), double(i->bbox_right),
                              double(i->bbox_left)};
        const double ys[4] = {double(i->bbox_top), double(i->bbox_top), double(i->bbox_bottom),
                              double(i->bbox_bottom)};
        bool allOut, strictly;
        EdgeCounts(r, xs, ys, 4, &allOut, &strictly);
        // A box counts as outside a turned view only when all four corners lie beyond one edge.
        fires = allOut;
      }
    }
    if (fires) Instance_PerformEvent(i, i, ev_other, ev_outside_view0 + view);
    return;
  }
  // Boundary events for views need a mask. An instance without a sprite never gets one.
  if (!mask) return;
  // A box that lies wholly outside the view gets no boundary event.
  if (i->bbox_right < r.left || i->bbox_left > r.right || i->bbox_bottom < r.top || i->bbox_top > r.bottom) return;
  bool fires;
  if (!r.turned) {
    // The event fires when the box touches or crosses an edge. For example, with a view from 0 to
    // 100, a box from 10 to 100 fires because its right side is not below 100.
    fires = !(i->bbox_right < r.right && i->bbox_left > r.left && i->bbox_bottom < r.bottom && i->bbox_top > r.top);
  } else {
    const double xs[4] = {double(i->bbox_left), double(i->bbox_right), double(i->bbox_right), double(i->bbox_left)};
    const double ys[4] = {double(i->bbox_top), double(i->bbox_top), double(i->bbox_bottom), double(i->bbox_bottom)};
    bool allOut, strictly;
    EdgeCounts(r, xs, ys, 4, &allOut, &strictly);
    // For a turned view, the box must overlap the view, with no edge having every corner out, and
    // at least one corner must lie strictly out.
    fires = !allOut && strictly;
  }
  if (fires) Instance_PerformEvent(i, i, ev_other, ev_boundary_view0 + view);
}

}  // namespace

void HandleOther() {
  if (!Run_Room) return;
  uint64_t stamp = BeginPhase();
  ForEachListed(ev_other, ev_outside, stamp, OutsideRoom);
  stamp = BeginPhase();
  ForEachListed(ev_other, ev_boundary, stamp, IntersectBoundary);
  // Only the eight room views are checked, and only when the room has views enabled.
  if (!Run_Room->viewsEnabled) return;
  // New-format views are the cameras' business; without cameras a view has
  // an empty region there.
  for (int32_t v = 0; v < 8; ++v) {
    ViewRegion r{};
    if (!g_ObjectModes.newFormat) r = RegionOf(Run_Room->views[v]);
    stamp = BeginPhase();
    ForEachListed(ev_other, ev_outside_view0 + v, stamp, [&](CInstance* i) { ViewEvents(i, v, r, false); });
    stamp = BeginPhase();
    ForEachListed(ev_other, ev_boundary_view0 + v, stamp, [&](CInstance* i) { ViewEvents(i, v, r, true); });
  }
}

void HandleAsyncEvents() { Call(g_WorldHooks.asyncEvents); }

void PerformAsyncEvent(int32_t subtype) {
  // Only these async subtypes are dispatched. Any other value returns without taking a stamp.
  const bool delivered = (subtype >= 60 && subtype <= 64) || subtype == 67 || (subtype >= 69 && subtype <= 75);
  if (!delivered) return;
  const uint64_t stamp = BeginPhase();
  ForEachListed(ev_other, subtype, stamp,
                [subtype](CInstance* i) { PerformEvent(i, i, i->object_index, ev_other, subtype); });
}

void PerformNetworkEvent(bool filtered) {
  const uint64_t stamp = BeginPhase();
  ForEachListed(ev_other, ev_networking, stamp, [filtered](CInstance* i) {
    // filtered chooses Instance_PerformEvent. Otherwise the event goes through PerformEvent with
    // the instance's object index.
    if (filtered) Instance_PerformEvent(i, i, ev_other, ev_networking);
    else PerformEvent(i, i, i->object_index, ev_other, ev_networking);
  });
}

namespace {

// An instance that changed object twice in one phase is listed twice; it
// must join its new object's lists once.
bool ListedEarlier(const PtrArray& list, int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    if (list.items[k] == list.items[n]) return true;
  }
  return false;
}

}  // namespace

void ApplyObjectChanges() {
  for (int32_t n = 0; n < g_ChangedObjectList.count; ++n) {
    // This check compares each entry with all the earlier ones, so duplicates are skipped and the
    // work grows with the square of the list's length.
    if (ListedEarlier(g_ChangedObjectList, n)) continue;
    CInstance* i = static_cast<CInstance*>(g_ChangedObjectList.items[n]);
    i->RelinkLists();
    // An active instance is taken out and reinserted by depth after its object lists are relinked.
    if (Run_Room && !i->deactivated) {
      InstanceList_Remove(&Run_Room->active, i);
      InstanceList_InsertByDepth(&Run_Room->active, i);
    }
  }
  g_ChangedObjectList.count = 0;
}

void ApplyDepthChanges() {
  if (Run_Room) {
    // All the moved instances are removed first, so each reinsertion finds its place among
    // instances that are not moving. Deactivated instances are left out of both passes.
    for (int32_t n = 0; n < g_DepthChangedList.count; ++n) {
      CInstance* i = static_cast<CInstance*>(g_DepthChangedList.items[n]);
      if (!i->deactivated) InstanceList_Remove(&Run_Room->active, i);
    }
    for (int32_t n = 0; n < g_DepthChangedList.count; ++n) {
      CInstance* i = static_cast<CInstance*>(g_DepthChangedList.items[n]);
      if (!i->deactivated) InstanceList_InsertByDepth(&Run_Room->active, i);
    }
  }
  // The list is emptied even when there is no room.
  g_DepthChangedList.count = 0;
}

void ResetPendingLists() {
  g_ChangedObjectList.count = 0;
  g_DepthChangedList.count = 0;
}

void UpdateActiveLists() {
  // Activations come before object and depth changes. The activation list is cleared at the end
  // either way.
  if (Run_Room && Run_Room->activationsPending) Run_Room->ApplyActivations();
  if (g_ChangedObjectList.count > 0) ApplyObjectChanges();
  if (g_DepthChangedList.count > 0) ApplyDepthChanges();
  g_ActivationList.count = 0;
}

void DoAStep() {
  const int64_t now = Timer_GetMicroseconds();
  // The delta is measured in microseconds between the starts of consecutive steps.
  g_RunnerVars.deltaTime = now - g_Frame.previousStepTime;
  g_Frame.previousStepTime = now;

  GC_Collect(nullptr);
  Game_ApplyPendingLoad();
  g_RenderStates.MarkAllDirty();
  IO_Update();
  Call(g_WorldHooks.platformUpdate);
  // While the game is paused without focus, input and the platform still update, but no instance
  // moves and g_StepCounter does not advance.
  if (g_Options.pauseWhileInactive && !g_Window.focus) return;

  bool anyTimeline = false, anyPath = false;
  if (Run_Room) {
    CInstance* next = nullptr;
    for (CInstance* i = Run_Room->active.head; i; i = next) {
      next = i->next;
      // Previous positions are saved before any phase, so events this step can compare against
      // where the instance stood at the start.
      i->xprevious = i->x;
      i->yprevious = i->y;
      i->path_positionprevious = i->path_position;
      UpdateInstanceAnimation(i);
      // These flags decide whether the timeline phase runs, and anyPath is passed on to the
      // physics hook.
      if (i->timeline_running) anyTimeline = true;
      if (i->path_index >= 0) anyPath = true;
    }
  }
  Call(g_WorldHooks.updateLayers);

  // After each phase the lists catch up; a room change asked for by the
  // phase ends the step there.
  auto refreshAndStop = [] {
    UpdateActiveLists();
    return Pending();
  };
  HandleStep(ev_step_begin);
  if (refreshAndStop()) return;
  Call(g_WorldHooks.networkPoll);
  Steam_RunCallbacks();
  if (refreshAndStop()) return;
  if (anyTimeline) HandleTimelines();
  if (refreshAndStop()) return;
  HandleAlarm();
  if (refreshAndStop()) return;
  Call(g_WorldHooks.handleKeyboard);
  if (refreshAndStop()) return;
  Call(g_WorldHooks.handleJoystick);
  if (refreshAndStop()) return;
  Call(g_WorldHooks.handleMouse);
  if (refreshAndStop()) return;
  HandleStep(ev_step_normal);
  if (refreshAndStop()) return;
  const bool physicsStepped = HandleInstanceMovement(anyPath);
  if (refreshAndStop()) return;
  HandleOther();
  if (refreshAndStop()) return;
  HandleAsyncEvents();
  if (refreshAndStop()) return;
  // When physics moved the instances, the collision hook is skipped.
  if (!physicsStepped) {
    Call(g_WorldHooks.handleCollision);
    if (refreshAndStop()) return;
  }
  HandleStep(ev_step_end);
  if (refreshAndStop()) return;

  Call(g_WorldHooks.updateParticles);
  {
    constexpr uint32_t kDrawSectionColour = 0xFF00FFFFu;  // yellow
    DebugOverlaySection section(kDrawSectionColour, "Draw");
    // Instances marked for removal are dropped before drawing.
    if (Run_Room) Run_Room->RemoveMarkedInstances();
    if (g_AutomaticDrawing) {
      Call(g_WorldHooks.drawRoom);
      // The lists are refreshed here because drawing events can change them. When automatic
      // drawing is off, only the refresh after scrolling runs.
      UpdateActiveLists();
    }
  }
  Pingback_OnDrawPhase();
  Call(g_WorldHooks.scrollBackgrounds);
  UpdateActiveLists();
  // A step that ended early for a room change returns before this line, so it is not counted.
  ++g_StepCounter;
}
