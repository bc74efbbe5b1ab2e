// The skeletal-animation runtime at work: bone transforms, setup poses,
// animations applied and mixed on tracks, events, and bounding polygons.
#include <algorithm>
#include <cmath>

#include "world/skeleton/skeleton_runtime.h"

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979f;
bool s_yDown = false;

// Angle difference folded into [-180, 180).
float Fold(float degrees) {
  // Fold returns the short way round. Example: 350 gives fmod(530, 360) = 170, then -10. fmod
  // keeps the sign of its dividend, so -350 gives -170, then 190, then 10.
  degrees = std::fmod(degrees + 180.0f, 360.0f);
  if (degrees < 0) degrees += 360.0f;
  return degrees - 180.0f;
}

// The time inside the animation: wrapped when looping, held at the ends
// otherwise.
float LocalTime(const SkAnimation& anim, float time, bool loop) {
  // A zero or negative duration pins every time to 0, which also keeps the fmod below from
  // dividing by zero.
  if (anim.duration <= 0) return 0;
  if (loop) {
    // Example: with duration 2, time 5.5 gives 1.5, and time -0.5 gives -0.5, which is shifted up
    // to 1.5.
    float t = std::fmod(time, anim.duration);
    if (t < 0) t += anim.duration;
    return t;
  }
  return std::clamp(time, 0.0f, anim.duration);
}

// The key at or before the time (-1 before the first) and the blend towards
// the next one.
int32_t KeyAt(const std::vector<float>& times, float time, float* blend) {
  *blend = 0;
  // Before the first key there is nothing to apply, so callers skip the timeline and leave the
  // pose as it is. The times must be ascending.
  if (times.empty() || time < times[0]) return -1;
  // upper_bound finds the first key strictly after the time, so a time equal to a key picks that
  // key. Example: times {0, 1, 3} at time 2 give next 2, key 1 and blend (2-1)/(3-1) = 0.5. Past
  // the last key, next equals the size and blend stays 0.
  const size_t next = size_t(std::upper_bound(times.begin(), times.end(), time) - times.begin());
  const size_t key = next - 1;
  if (next < times.size()) {
    // Two keys with equal times give a zero span, and blend 0 then avoids a division by zero.
    const float span = times[next] - times[key];
    *blend = span > 0 ? (time - times[key]) / span : 0;
  }
  return int32_t(key);
}

// Values are interleaved with width floats per key, so component c of key k sits at k*width+c. For
// example, translate key 2's y is values[5].
float Lerp(const SkTimeline& t, int32_t key, float blend, int32_t width, int32_t component) {
  const float a = t.values[size_t(key * width + component)];
  // With no blend or no next key, the key's own value is returned and nothing past the last key is
  // read.
  if (blend <= 0 || size_t(key + 1) >= t.times.size()) return a;
  const float b = t.values[size_t((key + 1) * width + component)];
  return a + (b - a) * blend;
}

}  // namespace

// The flag is shared by every skeleton and is read only by UpdateWorldTransform, so a change shows
// on the next world transform.
void SkRuntime_SetYDown(bool yDown) { s_yDown = yDown; }
bool SkRuntime_YDown() { return s_yDown; }

// ---- attachments ----

void SkAttachment::UpdateOffset() {
  // These are the region's corners centred on its own origin and scaled, before rotation and
  // placement.
  const float localX = -width / 2 * scaleX, localY = -height / 2 * scaleY;
  const float localX2 = width / 2 * scaleX, localY2 = height / 2 * scaleY;
  const float rad = rotation * kDegToRad;
  const float c = std::cos(rad), s = std::sin(rad);
  // The corners go bottom-left, top-left, top-right, bottom-right, the same order as uvs.
  const float xs[4] = {localX, localX, localX2, localX2};
  const float ys[4] = {localY, localY2, localY2, localY};
  for (int i = 0; i < 4; ++i) {
    // Each corner is rotated by the region's rotation and then moved by its x, y within the bone's
    // space.
    offset[i * 2] = xs[i] * c - ys[i] * s + x;
    offset[i * 2 + 1] = xs[i] * s + ys[i] * c + y;
  }
}

void SkAttachment::ComputeWorldVertices(const SkBone& bone, float* out) const {
  // Regions read the stored corners, so UpdateOffset must run after any change to their placement.
  const float* src = type == SK_ATTACHMENT_REGION ? offset : vertices.data();
  const size_t n = WorldVertexCount();
  // The loop stops on whole pairs, so an odd trailing float is skipped. out must hold
  // WorldVertexCount() floats.
  for (size_t i = 0; i + 1 < n; i += 2) {
    const float vx = src[i], vy = src[i + 1];
    // Each vertex goes through the bone's world matrix (a b / c d) and is then moved by the bone's
    // world position.
    out[i] = vx * bone.a + vy * bone.b + bone.worldX;
    out[i + 1] = vx * bone.c + vy * bone.d + bone.worldY;
  }
}

// ---- bones and skeletons ----

void SkBone::SetToSetupPose() {
  x = data->x;
  y = data->y;
  rotation = data->rotation;
  scaleX = data->scaleX;
  scaleY = data->scaleY;
}

// atan2(c, a) is the angle of the bone's world x axis, and the Y version uses the matrix's second
// column. With skew or flips the two can differ.
float SkBone::WorldRotationX() const { return std::atan2(c, a) * kRadToDeg; }
float SkBone::WorldRotationY() const { return std::atan2(d, b) * kRadToDeg; }
// These are the lengths of the matrix columns, so they are never negative.
float SkBone::WorldScaleX() const { return std::sqrt(a * a + c * c); }
float SkBone::WorldScaleY() const { return std::sqrt(b * b + d * d); }

// The skeleton points into d's bones and slots, so d must outlive it and those vectors must not
// change size.
SkSkeleton::SkSkeleton(const SkSkeletonData* d) : data(d) {
  // bones is sized before any pointer into it is taken, because growing it later would leave the
  // parent and slot bone pointers dangling.
  bones.resize(d->bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    bones[i].data = &d->bones[i];
    bones[i].parent = d->bones[i].parent >= 0 ? &bones[size_t(d->bones[i].parent)] : nullptr;
  }
  slots.resize(d->slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    slots[i].data = &d->slots[i];
    slots[i].bone = &bones[size_t(d->slots[i].bone)];
  }
  // The skeleton starts in the setup pose, but world matrices stay at identity until
  // UpdateWorldTransform runs.
  SetBonesToSetupPose();
  SetSlotsToSetupPose();
}

// A linear search by name, where the first match wins.
SkBone* SkSkeleton::FindBone(const std::string& name) {
  for (SkBone& b : bones)
    if (b.data->name == name) return &b;
  return nullptr;
}

SkSlot* SkSkeleton::FindSlot(const std::string& name) {
  for (SkSlot& s : slots)
    if (s.data->name == name) return &s;
  return nullptr;
}

void SkSkeleton::SetBonesToSetupPose() {
  for (SkBone& b : bones) b.SetToSetupPose();
}

void SkSkeleton::SetSlotsToSetupPose() {
  drawOrder.clear();
  for (size_t i = 0; i < slots.size(); ++i) {
    SkSlot& s = slots[i];
    drawOrder.push_back(&s);
    s.r = s.data->r, s.g = s.data->g, s.b = s.data->b, s.a = s.data->a;
    // The attachment is looked up by slot index and name. A name found in no skin leaves the slot
    // empty.
    s.attachment = s.data->attachment.empty() ? nullptr : GetAttachment(int32_t(i), s.data->attachment);
  }
}

bool SkSkeleton::SetSkinByName(const std::string& name) {
  const SkSkin* s = data->FindSkin(name);
  // An unknown name keeps the current skin and returns false.
  if (!s) return false;
  skin = s;
  return true;
}

// The current skin comes first, so it can override the default skin's attachment for the same slot
// and name.
const SkAttachment* SkSkeleton::GetAttachment(int32_t slot, const std::string& name) const {
  if (skin)
    if (const SkAttachment* a = skin->Find(slot, name)) return a;
  return data->defaultSkin ? data->defaultSkin->Find(slot, name) : nullptr;
}

void SkSkeleton::UpdateWorldTransform() {
  // A single pass in index order works because each bone's parent comes earlier, so its world
  // matrix is already updated when the child reads it.
  for (SkBone& bone : bones) {
    bone.appliedRotation = bone.rotation;
    const float rad = bone.rotation * kDegToRad;
    const float cs = std::cos(rad), sn = std::sin(rad);
    // The local matrix is rotation times scale, with columns (cos*sx, sin*sx) and (-sin*sy,
    // cos*sy).
    float la = cs * bone.scaleX, lb = -sn * bone.scaleY, lc = sn * bone.scaleX, ld = cs * bone.scaleY;
    if (!bone.parent) {
      // The root carries the skeleton's flips and, on screens whose y grows
      // downwards, the turned-over y axis.
      const bool turnY = flipY != s_yDown;
      // turnY is true when exactly one of flipY and y-down holds, so a flipped skeleton on a
      // y-down screen is not turned.
      float bx = bone.x, by = bone.y;
      // Negating the first row mirrors world x, and the second row mirrors world y. The root's
      // local position is mirrored, but the skeleton's x, y is not.
      if (flipX) la = -la, lb = -lb, bx = -bx;
      if (turnY) lc = -lc, ld = -ld, by = -by;
      bone.a = la, bone.b = lb, bone.c = lc, bone.d = ld;
      bone.worldX = x + bx;
      bone.worldY = y + by;
      bone.worldSignX = flipX ? -1.0f : 1.0f;
      bone.worldSignY = turnY ? -1.0f : 1.0f;
      continue;
    }
    const SkBone& p = *bone.parent;
    // The child's position is its local x, y through the parent's matrix, plus the parent's world
    // position.
    bone.worldX = p.a * bone.x + p.b * bone.y + p.worldX;
    bone.worldY = p.c * bone.x + p.d * bone.y + p.worldY;
    // The world matrix is the parent's matrix times the local one, so the root's flips reach every
    // descendant.
    bone.a = p.a * la + p.b * lc;
    bone.b = p.a * lb + p.b * ld;
    bone.c = p.c * la + p.d * lc;
    bone.d = p.c * lb + p.d * ld;
    bone.worldSignX = p.worldSignX;
    bone.worldSignY = p.worldSignY;
  }
}

// ---- animations ----

void SkAnimation_Apply(const SkAnimation& anim, SkSkeleton* sk, float time, bool loop, float alpha) {
  const float t = LocalTime(anim, time, loop);
  for (const SkTimeline& tl : anim.timelines) {
    float blend = 0;
    const int32_t key = KeyAt(tl.times, t, &blend);
    // Before the timeline's first key, the bone or slot is left untouched.
    if (key < 0) continue;
    switch (tl.type) {
      case SK_ROTATE: {
        SkBone& b = sk->bones[size_t(tl.target)];
        // Keys are blended the short way via Fold. Keys 170 and -170 at blend 0.5 give 170 +
        // 20*0.5 = 180, not 0.
        float v = Lerp(tl, key, 0, 1, 0);
        if (blend > 0 && size_t(key + 1) < tl.times.size())
          v += Fold(tl.values[size_t(key + 1)] - tl.values[size_t(key)]) * blend;
        // Keys are offsets from the setup rotation, and the bone turns by alpha towards the target
        // the short way. Example: setup 0, key 90, current 0 and alpha 0.5 give 45.
        const float target = b.data->rotation + v;
        b.rotation += Fold(target - b.rotation) * alpha;
        break;
      }
      case SK_TRANSLATE: {
        SkBone& b = sk->bones[size_t(tl.target)];
        // Translate keys add to the setup position. Alpha 1 sets the value outright, and a smaller
        // alpha moves it part way.
        b.x += (b.data->x + Lerp(tl, key, blend, 2, 0) - b.x) * alpha;
        b.y += (b.data->y + Lerp(tl, key, blend, 2, 1) - b.y) * alpha;
        break;
      }
      case SK_SCALE: {
        SkBone& b = sk->bones[size_t(tl.target)];
        // Scale keys multiply the setup scale rather than adding to it.
        b.scaleX += (b.data->scaleX * Lerp(tl, key, blend, 2, 0) - b.scaleX) * alpha;
        b.scaleY += (b.data->scaleY * Lerp(tl, key, blend, 2, 1) - b.scaleY) * alpha;
        break;
      }
      case SK_ATTACHMENT: {
        // Attachments switch, they do not blend: the stronger side wins.
        if (alpha < 0.5f) break;
        const std::string& name = tl.names[size_t(key)];
        // An empty key name clears the slot, and a name that no skin holds also leaves it null.
        sk->slots[size_t(tl.target)].attachment = name.empty() ? nullptr : sk->GetAttachment(tl.target, name);
        break;
      }
      case SK_COLOR: {
        SkSlot& s = sk->slots[size_t(tl.target)];
        // Colour keys are absolute, not relative to the setup colour.
        s.r += (Lerp(tl, key, blend, 4, 0) - s.r) * alpha;
        s.g += (Lerp(tl, key, blend, 4, 1) - s.g) * alpha;
        s.b += (Lerp(tl, key, blend, 4, 2) - s.b) * alpha;
        s.a += (Lerp(tl, key, blend, 4, 3) - s.a) * alpha;
        break;
      }
    }
  }
}

// ---- mixing table ----

void SkAnimationStateData::SetMix(const SkAnimation* from, const SkAnimation* to, float duration) {
  // There is one entry per (from, to) pair, and setting a pair again overwrites its duration.
  for (Mix& m : mixes)
    if (m.from == from && m.to == to) {
      m.duration = duration;
      return;
    }
  mixes.push_back({from, to, duration});
}

bool SkAnimationStateData::SetMixByName(const std::string& from, const std::string& to, float duration) {
  const SkAnimation* a = data->FindAnimation(from);
  const SkAnimation* b = data->FindAnimation(to);
  // If either name is unknown, nothing is stored.
  if (!a || !b) return false;
  SetMix(a, b, duration);
  return true;
}

float SkAnimationStateData::GetMix(const SkAnimation* from, const SkAnimation* to) const {
  for (const Mix& m : mixes)
    if (m.from == from && m.to == to) return m.duration;
  // Pairs that were never set fall back to defaultMix, which starts at 0, meaning no mixing.
  return defaultMix;
}

// ---- animation state ----

SkTrackEntry* SkAnimationState::SetAnimation(int32_t track, const SkAnimation* animation, bool loop) {
  // A negative track or a null animation changes nothing and returns null.
  if (track < 0 || !animation) return nullptr;
  // Tracks grow on demand, and any tracks skipped over stay null.
  if (size_t(track) >= tracks.size()) tracks.resize(size_t(track) + 1);
  auto entry = std::make_unique<SkTrackEntry>();
  entry->animation = animation;
  entry->loop = loop;
  std::unique_ptr<SkTrackEntry>& slot = tracks[size_t(track)];
  // With a mix of zero or less, the old entry is destroyed when the slot is assigned below.
  // Otherwise it keeps playing as the previous entry.
  if (slot && slot->animation) {
    const float mix = data->GetMix(slot->animation, animation);
    if (mix > 0) {
      // Dropping the old entry's own previous keeps the chain at two entries at most.
      slot->previous.reset();  // only one animation mixes out at a time
      entry->previous = std::move(slot);
      entry->mixDuration = mix;
    }
  }
  slot = std::move(entry);
  // The pointer stays valid until this track is replaced or cleared.
  return slot.get();
}

void SkAnimationState::ClearTrack(int32_t track) {
  // Out-of-range tracks are ignored, and the vector keeps its size.
  if (track >= 0 && size_t(track) < tracks.size()) tracks[size_t(track)].reset();
}

SkTrackEntry* SkAnimationState::Track(int32_t track) const {
  return track >= 0 && size_t(track) < tracks.size() ? tracks[size_t(track)].get() : nullptr;
}

// Update only advances times; Apply changes the pose.
void SkAnimationState::Update(float delta) {
  for (auto& entry : tracks) {
    if (!entry) continue;
    entry->time += delta;
    if (entry->previous) {
      entry->previous->time += delta;
      // fabs lets the mix progress even when time runs backwards.
      entry->mixTime += std::fabs(delta);
      if (entry->mixTime >= entry->mixDuration) entry->previous.reset();
    }
  }
}

void SkAnimationState::FireEvents(int32_t track, SkTrackEntry* entry) {
  const SkAnimation& anim = *entry->animation;
  // lastTime is stored before the early return, so the next call measures from here even when
  // nothing fires.
  const float last = entry->lastTime;
  entry->lastTime = entry->time;
  // Events fire as time moves forward; a step backwards fires none.
  if (!listener || anim.events.empty() || !(entry->time > last)) return;
  auto fire = [&](float from, bool fromInclusive, float to) {
    for (const SkEventKey& key : anim.events) {
      // The lower bound is inclusive only at the start of a range, so a key exactly at the last
      // time does not fire a second time.
      if ((fromInclusive ? key.time < from : key.time <= from) || key.time > to) continue;
      listener(this, track, SK_EVENT_USER, &key, &data->data->events[size_t(key.event)]);
    }
  };
  // On the first apply, keys from 0 up to the current local time fire, including any key at 0.
  if (last < 0) {
    fire(0, true, LocalTime(anim, entry->time, entry->loop));
    return;
  }
  // Without looping, times are held at the ends, so once both sit at the duration the range is
  // empty.
  if (!entry->loop || anim.duration <= 0) {
    fire(LocalTime(anim, last, false), false, LocalTime(anim, entry->time, false));
    return;
  }
  // Loop counts show whether the step crossed the end. Example: duration 2, last 1.5 and time 2.5
  // give loops 0 and 1, so keys in (1.5, 2] and then [0, 0.5] fire.
  const float lastLoop = std::floor(last / anim.duration), nowLoop = std::floor(entry->time / anim.duration);
  const float from = LocalTime(anim, last, true), to = LocalTime(anim, entry->time, true);
  if (lastLoop == nowLoop) {
    fire(from, false, to);
  } else {
    // Past the end: the rest of this loop, then the start of the next one.
    fire(from, false, anim.duration);
    fire(0, true, to);
  }
}

void SkAnimationState::Apply(SkSkeleton* skeleton) {
  // Tracks apply in index order, so a higher track overrides a lower one on the properties both
  // animate. World matrices are not updated here.
  for (size_t i = 0; i < tracks.size(); ++i) {
    SkTrackEntry* entry = tracks[i].get();
    if (!entry || !entry->animation) continue;
    float alpha = 1;
    if (entry->previous && entry->previous->animation && entry->mixDuration > 0) {
      // The previous animation applies at full weight, and the new one blends over it with alpha
      // rising to 1. Example: mixTime 0.1 of 0.4 gives alpha 0.25.
      SkAnimation_Apply(*entry->previous->animation, skeleton, entry->previous->time, entry->previous->loop, 1);
      alpha = std::min(1.0f, entry->mixTime / entry->mixDuration);
    }
    SkAnimation_Apply(*entry->animation, skeleton, entry->time, entry->loop, alpha);
    FireEvents(int32_t(i), entry);
    // The listener may have changed the tracks.
    if (i >= tracks.size()) break;
  }
}

// ---- bounds ----

void SkBounds::Update(const SkSkeleton& skeleton, bool updateBox) {
  // The lists are rebuilt on each call, and polygons[i] belongs to boxes[i].
  polygons.clear();
  boxes.clear();
  for (const SkSlot& slot : skeleton.slots) {
    const SkAttachment* a = slot.attachment;
    if (!a || a->type != SK_ATTACHMENT_BOUNDING_BOX) continue;
    std::vector<float> poly(a->WorldVertexCount());
    // Vertices come out in world space through the slot's bone, so UpdateWorldTransform must run
    // first.
    a->ComputeWorldVertices(*slot.bone, poly.data());
    polygons.push_back(std::move(poly));
    boxes.push_back(a);
  }
  if (!updateBox) return;
  // With no box vertices, the box stays all zeros.
  minX = minY = 0;
  maxX = maxY = 0;
  bool first = true;
  for (const auto& poly : polygons)
    for (size_t i = 0; i + 1 < poly.size(); i += 2) {
      // The first vertex seeds min and max, so the origin is not pulled into the box.
      if (first) {
        minX = maxX = poly[i];
        minY = maxY = poly[i + 1];
        first = false;
      }
      minX = std::min(minX, poly[i]);
      maxX = std::max(maxX, poly[i]);
      minY = std::min(minY, poly[i + 1]);
      maxY = std::max(maxY, poly[i + 1]);
    }
}

namespace {
bool PolygonContains(const std::vector<float>& p, float x, float y) {
  bool inside = false;
  const size_t n = p.size() / 2;
  // This is an even-odd ray cast: each edge crossing the horizontal line through y to the right of
  // the point toggles inside. j trails i, so the closing edge from the last vertex to the first is
  // included.
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const float xi = p[i * 2], yi = p[i * 2 + 1], xj = p[j * 2], yj = p[j * 2 + 1];
    // The first test implies yi != yj, so the division never divides by zero.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}
}  // namespace

bool SkBounds::ContainsPoint(float px, float py) const {
  for (const auto& poly : polygons)
    if (PolygonContains(poly, px, py)) return true;
  return false;
}

bool Sk_SegmentsIntersect(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  // The work is done in doubles so the cross products of float inputs keep their precision.
  const double d1x = double(x2) - x1, d1y = double(y2) - y1, d2x = double(x4) - x3, d2y = double(y4) - y3;
  // The cross product of the two directions is zero when the segments are parallel or one has zero
  // length.
  const double denom = d1x * d2y - d1y * d2x;
  const double ox = double(x3) - x1, oy = double(y3) - y1;
  if (denom == 0) {
    // Parallel: they meet only when on one line and overlapping.
    if (ox * d1y - oy * d1x != 0) return false;
    const double len = d1x * d1x + d1y * d1y;
    // A zero-length first segment meets only when it sits on the second's start point.
    if (len == 0) return x1 == x3 && y1 == y3;
    // The second segment's ends are projected onto the first as parameters along it, and the two
    // overlap when their range meets [0, 1].
    const double t0 = (ox * d1x + oy * d1y) / len;
    const double t1 = t0 + (d2x * d1x + d2y * d1y) / len;
    return std::max(t0, t1) >= 0 && std::min(t0, t1) <= 1;
  }
  // t runs along the first segment and u along the second. Both lying in [0, 1] puts the crossing
  // on both segments, ends included.
  const double t = (ox * d2y - oy * d2x) / denom;
  const double u = (ox * d1y - oy * d1x) / denom;
  return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

bool SkBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
  for (const auto& poly : polygons) {
    const size_t n = poly.size() / 2;
    // j trails i, so every edge is tested, including the closing one.
    for (size_t i = 0, j = n - 1; i < n; j = i++)
      if (Sk_SegmentsIntersect(x1, y1, x2, y2, poly[j * 2], poly[j * 2 + 1], poly[i * 2], poly[i * 2 + 1]))
        return true;
    // A segment wholly inside a polygon meets it too.
    if (PolygonContains(poly, x1, y1)) return true;
  }
  return false;
}
