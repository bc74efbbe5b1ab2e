// The skeleton of one instance: its animation tracks driven by the image
// index, its skins and attachments, the pose at the instance's place, the
// collision tests over its bounding polygons and the bone maps.
#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/value.h"
#include "core/value_convert.h"
#include "ds/ds_containers.h"
#include "gfx/sprite.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "object/builtin_variables.h"
#include "object/instance.h"
#include "object/object_modes.h"
#include "world/rooms/event_dispatch.h"
#include "world/rooms/room.h"
#include "world/runner/main_loop.h"
#include "world/skeleton/skeleton.h"

// The pose and draw paths set this around their work; OnAnimationEvent reads it to find the
// instance an animation event goes to, and with no instance set the event is dropped.
CInstance* g_SkeletonCurrentInstance = nullptr;

namespace {

constexpr int32_t kOtherEvent = 7;
constexpr int32_t kAnimationUpdate = 58;
constexpr int32_t kAnimationEvent = 59;
constexpr float kPi = 3.14159265358979f;

// Null and the empty string both count as no name, so callers fall back to their default instead
// of looking up "".
bool Named(const char* s) { return s && *s; }

// Float to integer without leaving the type: scripts can scale a skeleton to
// any size, or to NaN.
int64_t Saturate(double v, double lo, double hi) {
  // NaN is the only value that is not equal to itself; it maps to 0 because std::clamp cannot
  // order it. Other values are clamped before the cast, so ToInt32(3e10) gives 2147483647 instead
  // of an out-of-range conversion.
  if (!(v == v)) return 0;
  return int64_t(std::clamp(v, lo, hi));
}
int32_t ToInt32(double v) { return int32_t(Saturate(v, -2147483648.0, 2147483647.0)); }
// The ±4e18 limits stay well inside int64, so the pixel loops that count up to these bounds can
// take their final ++ without overflowing.
int64_t Floor64(float v) { return Saturate(std::floor(double(v)), -4.0e18, 4.0e18); }
int64_t Ceil64(float v) { return Saturate(std::ceil(double(v)), -4.0e18, 4.0e18); }

// A user event of an animation, while an instance is being posed or drawn:
// the instance receives it with a map of the event's values in event_data.
void OnAnimationEvent(SkAnimationState*, int32_t track, int32_t kind, const SkEventKey* key,
                      const SkEventData* data) {
  CInstance* instance = g_SkeletonCurrentInstance;
  // Only user events are passed on. Start, end and the other kinds, events without their key or
  // data, and events while no instance is current are ignored.
  if (kind != SK_EVENT_USER || !key || !data || !instance) return;
  // A string set on the key overrides the event's default string from the skeleton data.
  const std::string& text = key->hasString ? key->stringValue : data->stringValue;
  const DsMapEntry entries[] = {{"name", 0, data->name.c_str()},
                                {"track", double(track), nullptr},
                                {"integer", double(key->intValue), nullptr},
                                {"float", double(key->floatValue), nullptr},
                                {"string", 0, text.c_str()}};
  // The map exists only while the event runs. The global points at it for the event code, then the
  // map is destroyed under the ds lock and the global is set back to -1 so later reads of
  // event_data find no map.
  const int32_t map = DsMap_Create(5, entries);
  g_RunnerVars.eventData = map;
  Instance_PerformEvent(instance, instance, kOtherEvent, kAnimationEvent);
  {
    DsMutexHold hold;
    DsMap_DestroyIndex(map);
  }
  g_RunnerVars.eventData = -1;
}

// A number stored in the map under key, when present.
bool MapNumber(CDS_Map* map, const char* key, float* out) {
  RValue k;
  RValue_SetUndefined(&k);
  RValue_SetString(&k, key);
  // The lookup needs the key as an RValue string, which is freed right after Find. The pair stays
  // owned by the map.
  const CDS_MapPair* pair = map->Find(&k);
  RValue_Free(&k);
  if (!pair) return false;
  const double v = KWGetReal(&pair->value, 0);
  // A missing key or a non-finite value leaves *out unchanged, so scripts may pass maps with only
  // some of the fields.
  if (!std::isfinite(v)) return false;  // a pose is never given NaN or infinity
  *out = float(v);
  return true;
}

}  // namespace

float Skeleton_FrameRate() {
  if (g_ObjectModes.newFormat) return float(g_GameTimer.GetSpeed());
  return Run_Room ? float(Run_Room->GetSpeed()) : 30.0f;
}

// ---- making and freeing ----

CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* sprite) {
  // A null sprite, or one with no loaded data, gives an empty skeleton: skeleton_ stays null and
  // every method that checks it does nothing.
  if (!sprite || !sprite->Data()) return;
  keep_ = sprite->SharedData();
  Init(sprite->Data());
}

CSkeletonInstance::CSkeletonInstance(const CSkeletonInstance& other) {
  if (!other.data_) return;
  // The shared pointer is copied before Init so that the data borrowed through data_ outlives the
  // source instance.
  keep_ = other.keep_;
  Init(other.data_);
  // Only the animation on track 0 is copied. It restarts at time 0 with lastFrame 0, and the Pose
  // call at the end advances it to the source's last frame.
  if (const SkTrackEntry* t = other.state_->Track(0); t && t->animation) {
    current_ = t->animation;
    lastFrame = 0;
    state_->SetAnimation(0, t->animation, true);
  }
  // The skin is looked up by name in this skeleton's data, with the default skin as the fallback
  // when the source has none or the name is not found.
  const SkSkin* skin = other.skeleton_->skin ? data_->FindSkin(other.skeleton_->skin->name) : data_->defaultSkin;
  skeleton_->SetSkin(skin ? skin : data_->defaultSkin);
  skeleton_->SetSlotsToSetupPose();
  // The source's created attachments are rebuilt from their stored atlas and attachment values, so
  // each copy owns its own and does not point into the source's.
  for (const Created& c : other.created_) {
    const SkAttachment& a = *c.attachment;
    const SkAtlasRegion& r = c.atlas->regions[0];
    const SkAtlasPage& p = c.atlas->pages[0];
    CreateAttachment(a.name.c_str(), c.pageName.c_str(), p.texture, r.width, r.height, r.u, r.v, r.u2, r.v2, a.x, a.y,
                     a.scaleX, a.scaleY, a.rotation);
  }
  // Slots are matched by name after the skins and created attachments exist, so SetAttachment can
  // find every attachment the source was showing.
  for (size_t i = 0; i < other.skeleton_->slots.size(); ++i) {
    const SkSlot& s = other.skeleton_->slots[i];
    if (s.attachment) SetAttachment(s.data->name.c_str(), s.attachment->name.c_str(), false);
  }
  for (const SkAnimationStateData::Mix& m : other.stateData_->mixes) stateData_->SetMix(m.from, m.to, m.duration);
  drawBounds = other.drawBounds;
  const SkBone* root = other.skeleton_->bones.empty() ? nullptr : &other.skeleton_->bones[0];
  // PoseSteps multiplies the scale it is given by the base scale again, so the root scale is
  // divided by it here. Example: base 2 and root scaleX 4 give sx 2, and the pose sets |2 * 2| = 4
  // again. Flip flags bring the sign back.
  const float sx = root ? root->scaleX / (baseXScale != 0 ? baseXScale : 1) : 1;
  const float sy = root ? root->scaleY / (baseYScale != 0 ? baseYScale : 1) : 1;
  Pose(other.lastFrame, other.skeleton_->x, other.skeleton_->y, other.skeleton_->flipX ? -sx : sx,
       other.skeleton_->flipY ? -sy : sy, root ? root->rotation : 0, nullptr);
}

void CSkeletonInstance::Init(const SkSkeletonData* data) {
  data_ = data;
  skeleton_ = std::make_unique<SkSkeleton>(data);
  // The data's first bone is taken as the root, so the data must have at least one bone. Scripts'
  // scales multiply this authored root scale.
  baseXScale = data->bones[0].scaleX;
  baseYScale = data->bones[0].scaleY;
  stateData_ = std::make_unique<SkAnimationStateData>(data);
  state_ = std::make_unique<SkAnimationState>(stateData_.get());
  // The animation state points back at this skeleton, and every event it raises goes through
  // OnAnimationEvent.
  state_->rendererObject = this;
  state_->listener = OnAnimationEvent;
  // The first animation plays looping on track 0 by default; data without animations leaves
  // current_ null, and poses then do not advance time.
  if (!data->animations.empty()) {
    current_ = &data->animations[0];
    lastFrame = 0;
    state_->SetAnimation(0, current_, true);
  }
  if (data->defaultSkin) skeleton_->SetSkin(data->defaultSkin);
  skeleton_->SetSlotsToSetupPose();
  // The setup pose's bounds, so that a skeleton that has not been drawn yet
  // still has a box to test against.
  UpdatePose();
}

void CSkeletonInstance::Free() {
  // The state is made from stateData_, so it goes first. keep_ goes last, because the other
  // members hold pointers into the data it keeps alive.
  state_.reset();
  stateData_.reset();
  bounds_ = SkBounds();
  skeleton_.reset();
  created_.clear();
  current_ = nullptr;
  data_ = nullptr;
  keep_.reset();
}

void CSkeletonInstance::UpdatePose() {
  // World transforms must be current before the bounds are rebuilt from the bounding-box
  // attachments.
  skeleton_->UpdateWorldTransform();
  bounds_.Update(*skeleton_, true);
}

// ---- animation ----

void CSkeletonInstance::SetAnimation(const char* name) {
  if (!data_) return;
  // An empty name selects the first animation. An unknown name leaves the track as it is.
  const SkAnimation* a = Named(name) ? data_->FindAnimation(name)
                                     : (data_->animations.empty() ? nullptr : &data_->animations[0]);
  if (!a) return;
  current_ = a;
  // A new animation counts frames from 0, so the next pose steps from frame 0 rather than from the
  // old animation's frame.
  lastFrame = 0;
  state_->SetAnimation(0, a, true);
}

void CSkeletonInstance::SetTrackAnimation(const char* name, int32_t track) {
  if (track == 0) {
    SetAnimation(name);
    return;
  }
  // Other tracks have no first animation to fall back on: no name, no change.
  if (!data_ || track < 0 || !Named(name)) return;
  if (const SkAnimation* a = data_->FindAnimation(name)) state_->SetAnimation(track, a, true);
}

void CSkeletonInstance::ClearTrack(int32_t track) {
  // Tracks past the state's count are ignored instead of being created.
  if (state_ && track >= 0 && track < state_->TrackCount()) state_->ClearTrack(track);
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
  // Null names and NaN or infinite durations are ignored.
  if (stateData_ && from && to && std::isfinite(duration)) stateData_->SetMixByName(from, to, duration);
}

std::string CSkeletonInstance::GetAnimationName(int32_t track) const {
  const SkTrackEntry* t = state_ ? state_->Track(track) : nullptr;
  return t && t->animation ? t->animation->name : std::string();
}

int32_t CSkeletonInstance::GetFrameCount(int32_t track) const {
  const SkTrackEntry* t = state_ ? state_->Track(track) : nullptr;
  if (!t || !t->animation) return 0;
  // Seconds times frames per second, rounded to the nearest frame. Example: 1.52 s at 30 gives
  // 45.6 + 0.5 = 46.1, which truncates to 46.
  return ToInt32(t->animation->duration * Skeleton_FrameRate() + 0.5f);
}

double CSkeletonInstance::GetFrame(int32_t track) const {
  const SkTrackEntry* t = state_ ? state_->Track(track) : nullptr;
  const float rate = Skeleton_FrameRate();
  // A rate under 1 frame per second reports frame 0. Otherwise the track time in seconds is turned
  // into frames and passed, with the animation's length in frames, to FloatWrap.
  if (!t || !t->animation || rate < 1) return 0;
  return FloatWrap(t->time * rate, t->animation->duration * rate);
}

void CSkeletonInstance::SetFrame(int32_t track, float frame) {
  SkTrackEntry* t = state_ ? state_->Track(track) : nullptr;
  const float rate = Skeleton_FrameRate();
  if (!t || !t->animation || !(rate > 0) || !std::isfinite(frame)) return;
  // The frame goes through FloatWrap with the length in frames, then is divided by the rate to
  // give seconds. Example: at 30 fps, frame 15 becomes 0.5 s.
  t->time = FloatWrap(frame, t->animation->duration * rate) / rate;
  t->lastTime = t->time;  // a jump fires none of the events it passes
  // The flag keeps the next PoseSteps from taking its unchanged-pose shortcut, so the new time is
  // applied even at the same frame and position.
  frameSet = 1;
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const {
  const SkAnimation* a = data_ && name ? data_->FindAnimation(name) : nullptr;
  if (!a) {
    // Both lookups warn on the error console and give 0 for an unknown or null name, so scripts
    // get a number either way.
    err_csol->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
  }
  return a->duration;
}

int32_t CSkeletonInstance::GetAnimationFrames(const char* name) const {
  const SkAnimation* a = data_ && name ? data_->FindAnimation(name) : nullptr;
  if (!a) {
    err_csol->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
    return 0;
  }
  return ToInt32(a->duration * Skeleton_FrameRate() + 0.5f);
}

// ---- skins and attachments ----

void CSkeletonInstance::SetSkin(const char* name) {
  if (!skeleton_) return;
  if (Named(name)) {
    // An unknown skin name changes nothing. An empty name goes back to the default skin, if there
    // is one.
    if (!skeleton_->SetSkinByName(name)) return;
  } else {
    if (!data_->defaultSkin) return;
    skeleton_->SetSkin(data_->defaultSkin);
  }
  // Slots are reset to the setup pose so that they show the new skin's attachments instead of the
  // old skin's.
  skeleton_->SetSlotsToSetupPose();
}

std::string CSkeletonInstance::GetSkinName() const {
  return skeleton_ && skeleton_->skin ? skeleton_->skin->name : std::string();
}

std::string CSkeletonInstance::GetAttachmentName(const char* slot) const {
  if (!skeleton_ || !slot) return std::string();
  SkSlot* s = skeleton_->FindSlot(slot);
  return s && s->attachment ? s->attachment->name : std::string();
}

bool CSkeletonInstance::FindAttachment(const char* slot, const char* name) const {
  if (!data_ || !slot || !name) return false;
  const int32_t index = data_->FindSlot(slot);
  if (index < 0) return false;
  // Every skin of the data and then every created attachment is searched. The slot must exist in
  // the data, but the attachment's slot in a created one is not checked.
  for (const auto& skin : data_->skins)
    if (skin->Find(index, name)) return true;
  for (const Created& c : created_)
    if (c.attachment->name == name) return true;
  return false;
}

void CSkeletonInstance::SetAttachment(const char* slot, const char* name, bool createdOnly) {
  if (!skeleton_ || !slot) return;
  SkSlot* s = skeleton_->FindSlot(slot);
  if (!s) return;
  // An empty or null name clears the slot. An unknown name leaves the slot unchanged.
  if (!Named(name)) {
    s->attachment = nullptr;
    return;
  }
  // Skins look attachments up by slot index, which is the slot's position in the skeleton's slot
  // array.
  const int32_t index = int32_t(s - skeleton_->slots.data());
  const SkAttachment* found = nullptr;
  // Search order: the current skin, then the data's other skins, then created attachments.
  // createdOnly skips both skin searches.
  if (!createdOnly) {
    if (skeleton_->skin) found = skeleton_->skin->Find(index, name);
    for (size_t i = 0; !found && i < data_->skins.size(); ++i)
      if (data_->skins[i].get() != skeleton_->skin) found = data_->skins[i]->Find(index, name);
  }
  for (size_t i = 0; !found && i < created_.size(); ++i)
    if (created_[i].attachment->name == name) found = created_[i].attachment.get();
  if (found) s->attachment = found;
}

void CSkeletonInstance::CreateAttachmentFromSprite(const char* name, int32_t sprite, int32_t frame, float xorigin,
                                                   float yorigin, float xscale, float yscale, float rotation) {
  CSprite* s = Sprite_Data(sprite);
  if (!s) return;
  if (!s->pageEntries || s->frameCount <= 0 || s->kind != kSpriteBitmap) {
    rel_csol->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", s->name ? s->name : "");
    return;
  }
  // Negative frames clamp to 0, and larger frames wrap. Example: with 5 frames, frame 7 uses frame
  // 2 and frame -3 uses frame 0.
  const int32_t f = std::max(frame, 0) % s->frameCount;
  const TexturePageEntry* e = s->pageEntries[f];
  const TextureSlot* slot = e ? Texture_GetSlot(e->tpage) : nullptr;
  if (!slot) {
    rel_csol->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", s->name ? s->name : "");
    return;
  }
  const float tw = slot->texelWidth, th = slot->texelHeight;
  // The texture coordinates are the source rectangle times the texel size. The origin is moved by
  // the entry's target offset, so trimmed frames stay where the untrimmed image would put them.
  CreateAttachment(name, s->name ? s->name : "", e->tpage, e->sourceW, e->sourceH, e->sourceX * tw, e->sourceY * th,
                   (e->sourceX + e->sourceW) * tw, (e->sourceY + e->sourceH) * th, xorigin - e->targetX,
                   yorigin - e->targetY, xscale, yscale, rotation);
}

void CSkeletonInstance::CreateAttachment(const char* name, const char* pageName, int32_t texture, int32_t width,
                                         int32_t height, float u, float v, float u2, float v2, float x, float y,
                                         float xscale, float yscale, float rotation) {
  if (!data_ || !name) return;
  Created c;
  c.pageName = pageName ? pageName : "";
  // Each created attachment gets its own atlas, with one page and one region. The copy constructor
  // reads them back from pages[0] and regions[0].
  c.atlas = std::make_unique<SkAtlas>();
  SkAtlasPage page;
  page.name = c.pageName;
  page.texture = texture;
  page.width = int32_t(Texture_GetWidth(texture));
  page.height = int32_t(Texture_GetHeight(texture));
  c.atlas->pages.push_back(page);
  SkAtlasRegion region;
  region.name = name;
  region.width = width;
  region.height = height;
  region.u = u, region.v = v, region.u2 = u2, region.v2 = v2;
  c.atlas->regions.push_back(region);
  c.attachment = std::make_unique<SkAttachment>();
  SkAttachment& a = *c.attachment;
  a.type = SK_ATTACHMENT_REGION;
  a.name = name;
  a.texture = texture;
  a.x = x, a.y = y, a.scaleX = xscale, a.scaleY = yscale, a.rotation = rotation;
  a.width = float(width), a.height = float(height);
  // Four corner UVs as given by the caller; a region's rotation flag is not applied here.
  const float uvs[8] = {u, v2, u, v, u2, v, u2, v2};
  std::copy(uvs, uvs + 8, a.uvs);
  a.UpdateOffset();
  // Slots point at the attachment itself, which is held through a unique_ptr, so a reallocating
  // created_ does not move it.
  created_.push_back(std::move(c));
}

// ---- pose ----

void CSkeletonInstance::Pose(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                             CInstance* instance) {
  if (!skeleton_) return;
  // Events run game code, which may let go of this skeleton (a new sprite,
  // the instance destroyed): the release then waits for the pose to end.
  ++busy_;
  // The previous current instance is put back afterwards, so a pose started from another
  // instance's event does not steal the events that follow it.
  CInstance* const saved = g_SkeletonCurrentInstance;
  if (instance) g_SkeletonCurrentInstance = instance;
  PoseSteps(frame, x, y, xscale, yscale, angle, instance);
  g_SkeletonCurrentInstance = saved;
  // Deleting this has to be the last step. Nothing after it may touch members.
  if (--busy_ == 0 && releasePending_) delete this;
}

void CSkeletonInstance::PoseSteps(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                  CInstance* instance) {
  SkBone* root = skeleton_->Root();
  const float sx = std::fabs(xscale * baseXScale), sy = std::fabs(yscale * baseYScale);
  // With nothing changed and no frame set by script, animation time does not advance. An instance
  // still gets its update event and a refreshed pose, because the event code may have moved bones.
  const bool same = !frameSet && frame == lastFrame && skeleton_->x == x && skeleton_->y == y &&
                    root->scaleX == sx && root->scaleY == sy && root->rotation == angle;
  if (same) {
    if (!instance) return;
    Instance_PerformEvent(instance, instance, kOtherEvent, kAnimationUpdate);
    UpdatePose();
    return;
  }
  const int32_t n = GetFrameCount(0);
  if (n > 0 && current_) {
    // Both frames are taken modulo the animation's length. When the step looks like almost a whole
    // loop backward, it is counted as a forward wrap. Example: n 10, last 9, frame 0 gives 9 ≥ 9,
    // so f becomes 10 and the step is one frame. Other backward steps give a negative update, such
    // as last 5 to frame 3 giving -2/10 of the duration.
    int64_t f = frame % n;
    const int64_t l = lastFrame % n;
    // A step that wraps past the end counts forward.
    if (l - f >= n - 1) f += n;
    state_->Update(float(f - l) / float(n) * current_->duration);
    state_->Apply(skeleton_.get());
  }
  lastFrame = frame;
  skeleton_->x = x;
  skeleton_->y = y;
  // Scale signs become flips, and the root keeps only magnitudes, which is why the shortcut above
  // compares against fabs values.
  skeleton_->flipX = xscale * baseXScale < 0;
  skeleton_->flipY = yscale * baseYScale < 0;
  root->scaleX = sx;
  root->scaleY = sy;
  root->rotation = angle;
  frameSet = 0;
  // The update event runs before the world transform, so bone changes made by the event show in
  // this pose and its bounds.
  if (instance) Instance_PerformEvent(instance, instance, kOtherEvent, kAnimationUpdate);
  UpdatePose();
}

void Skeleton_Release(CSkeletonInstance* skeleton) {
  if (!skeleton) return;
  // A skeleton in the middle of Pose or under a BusyHold is only marked. The last one to finish
  // deletes it.
  if (skeleton->Busy()) skeleton->MarkReleasePending();
  else delete skeleton;
}

bool CSkeletonInstance::GetBoundingBox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom, int32_t frame,
                                       float x, float y, float xscale, float yscale, float angle) {
  // The hold keeps the skeleton alive past Pose's own release check, because bounds_ is read after
  // the pose. A skeleton without bounding polygons gives no box.
  BusyHold hold(this);
  if (!skeleton_ || bounds_.polygons.empty()) return false;
  Pose(frame, x, y, xscale, yscale, angle, nullptr);
  *left = ToInt32(bounds_.minX + 0.5f);
  *top = ToInt32(bounds_.minY + 0.5f);
  *right = ToInt32(bounds_.maxX + 0.5f);
  *bottom = ToInt32(bounds_.maxY + 0.5f);
  return true;
}

bool CSkeletonInstance::GetMinMax(float* minX, float* minY, float* maxX, float* maxY) {
  if (!skeleton_ || bounds_.polygons.empty()) return false;
  // This refreshes the world transform of the current pose without posing to a new frame or place.
  UpdatePose();
  *minX = bounds_.minX, *minY = bounds_.minY, *maxX = bounds_.maxX, *maxY = bounds_.maxY;
  return true;
}

int32_t CSkeletonInstance::GetBoundsCount() {
  if (!skeleton_) return 0;
  UpdatePose();
  return int32_t(bounds_.polygons.size());
}

bool CSkeletonInstance::GetBoundsPolygon(int32_t index, std::string* name, int32_t* count,
                                         std::vector<float>* coords) {
  if (!skeleton_ || index < 0 || size_t(index) >= bounds_.polygons.size()) return false;
  UpdatePose();
  // The index is checked again, because rebuilding the bounds can change the number of polygons.
  if (size_t(index) >= bounds_.polygons.size()) return false;
  *name = bounds_.boxes[size_t(index)]->name;
  *coords = bounds_.polygons[size_t(index)];
  *count = int32_t(coords->size() / 2);
  return true;
}

// ---- collision ----

bool CSkeletonInstance::ContainsPoint(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                      float px, float py) {
  BusyHold hold(this);
  // Collision poses pass no instance, so no update or animation event runs during a test.
  Pose(frame, x, y, xscale, yscale, angle, nullptr);
  return skeleton_ && bounds_.ContainsPoint(px, py);
}

bool CSkeletonInstance::IntersectsLine(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                       float x1, float y1, float x2, float y2) {
  BusyHold hold(this);
  Pose(frame, x, y, xscale, yscale, angle, nullptr);
  return skeleton_ && bounds_.IntersectsSegment(x1, y1, x2, y2);
}

bool CSkeletonInstance::IntersectsRectangle(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                            float x1, float y1, float x2, float y2) {
  BusyHold hold(this);
  Pose(frame, x, y, xscale, yscale, angle, nullptr);
  if (!skeleton_) return false;
  // The diagonal is tested first, then the four edges, all against the skeleton's polygon edges.
  return bounds_.IntersectsSegment(x1, y1, x2, y2) || bounds_.IntersectsSegment(x1, y1, x2, y1) ||
         bounds_.IntersectsSegment(x2, y1, x2, y2) || bounds_.IntersectsSegment(x2, y2, x1, y2) ||
         bounds_.IntersectsSegment(x1, y2, x1, y1);
}

bool CSkeletonInstance::IntersectsEllipse(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                          int32_t left, int32_t top, int32_t right, int32_t bottom) {
  BusyHold hold(this);
  Pose(frame, x, y, xscale, yscale, angle, nullptr);
  if (!skeleton_ || bounds_.polygons.empty()) return false;
  // The centre and half-sizes are worked out in 64 bits, so extreme boxes cannot overflow.
  // Example: left 0 and right 10 give cx 5 and hx 5, so pixel 8 has dx 0.6.
  const int64_t cx = (int64_t(left) + right) / 2, cy = (int64_t(top) + bottom) / 2;
  const int64_t hx = (int64_t(right) - left) / 2, hy = (int64_t(bottom) - top) / 2;
  // Only whole pixels in both the ellipse's box and the skeleton's bounds are scanned, each tested
  // against the ellipse before the polygons.
  const int64_t x0 = std::max<int64_t>(left, Floor64(bounds_.minX));
  const int64_t x1 = std::min<int64_t>(right, Ceil64(bounds_.maxX));
  const int64_t y0 = std::max<int64_t>(top, Floor64(bounds_.minY));
  const int64_t y1 = std::min<int64_t>(bottom, Ceil64(bounds_.maxY));
  for (int64_t py = y0; py <= y1; ++py)
    for (int64_t px = x0; px <= x1; ++px) {
      // A zero half-size keeps only the centre column or row. Any other pixel gets 2.0, which puts
      // it outside.
      const double dx = hx ? double(px - cx) / double(hx) : (px == cx ? 0.0 : 2.0);
      const double dy = hy ? double(py - cy) / double(hy) : (py == cy ? 0.0 : 2.0);
      if (dx * dx + dy * dy > 1) continue;
      if (bounds_.ContainsPoint(float(px), float(py))) return true;
    }
  return false;
}

bool CSkeletonInstance::CollidesWithSkeleton(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                             CSkeletonInstance* other, int32_t otherFrame, float ox, float oy,
                                             float oxscale, float oyscale, float oangle) {
  BusyHold hold(this);
  if (!other) return false;
  BusyHold holdOther(other);
  // The other skeleton is posed first, with its own hold, so it cannot be deleted before its
  // polygons are read.
  other->Pose(otherFrame, ox, oy, oxscale, oyscale, oangle, nullptr);
  Pose(frame, x, y, xscale, yscale, angle, nullptr);
  if (!skeleton_ || !other->skeleton_) return false;
  for (const auto& poly : other->bounds_.polygons) {
    const size_t n = poly.size() / 2;
    // j starts at the last vertex so that the closing edge is tested. An empty polygon runs no
    // iterations. Only edges are tested, so a polygon lying wholly inside this skeleton's polygons
    // without crossing them finds no hit.
    for (size_t i = 0, j = n - 1; i < n; j = i++)
      if (bounds_.IntersectsSegment(poly[j * 2], poly[j * 2 + 1], poly[i * 2], poly[i * 2 + 1])) return true;
  }
  return false;
}

bool CSkeletonInstance::CollidesWithMask(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                         int32_t sprite, const int32_t box[4], int32_t spriteFrame, float sx, float sy,
                                         float sxscale, float syscale, float sangle) {
  BusyHold hold(this);
  Pose(frame, x, y, xscale, yscale, angle, nullptr);
  CSprite* s = Sprite_Data(sprite);
  if (!skeleton_ || !s || s->frameCount <= 0 || bounds_.polygons.empty() || sxscale == 0 || syscale == 0)
    return false;
  s->UnpackMasks();
  int32_t f = 0;
  // Negative frames wrap from the end. Example: frame -1 with 4 masks uses mask 3.
  if (s->maskCount > 0) {
    f = spriteFrame % s->maskCount;
    if (f < 0) f += s->maskCount;
  }
  const SpriteMask* mask = s->masks && s->maskCount > 0 ? &s->masks[f] : nullptr;
  // The angle is negated to turn world pixels back into the sprite's unrotated space. Dividing by
  // the scale and adding the origin then gives mask coordinates. The zero scales were rejected
  // above.
  const double a = -double(sangle) * kPi / 180.0, ca = std::cos(a), sa = std::sin(a);
  const int64_t x0 = std::max<int64_t>(box[0], Floor64(bounds_.minX));
  const int64_t x1 = std::min<int64_t>(box[2], Ceil64(bounds_.maxX));
  const int64_t y0 = std::max<int64_t>(box[1], Floor64(bounds_.minY));
  const int64_t y1 = std::min<int64_t>(box[3], Ceil64(bounds_.maxY));
  for (int64_t py = y0; py <= y1; ++py)
    for (int64_t px = x0; px <= x1; ++px) {
      const double mxf = (sa * (double(py) - sy) + ca * (double(px) - sx)) / sxscale + s->xOrigin;
      const double myf = (ca * (double(py) - sy) - sa * (double(px) - sx)) / syscale + s->yOrigin;
      if (!(mxf >= 0 && myf >= 0 && mxf < s->width && myf < s->height)) continue;
      const int64_t mx = int64_t(mxf), my = int64_t(myf);
      // A sprite that is not precise, or has no mask bytes, counts as solid over its whole
      // rectangle. Otherwise the byte must lie inside the mask and be non-zero.
      const bool solid = !s->precise || !mask || !mask->bytes ||
                         (uint64_t(my) * uint64_t(s->width) + uint64_t(mx) < mask->size &&
                          mask->bytes[my * s->width + mx] != 0);
      if (solid && bounds_.ContainsPoint(float(px), float(py))) return true;
    }
  return false;
}

// ---- bone maps ----

bool CSkeletonInstance::GetBoneData(const char* bone, int32_t map) {
  SkBone* b = skeleton_ && bone ? skeleton_->FindBone(bone) : nullptr;
  if (!b) return false;
  // The ds lock is held for the whole map lookup and every write, and released when the method
  // returns.
  DsMutexHold hold;
  CDS_Map* m = DsMap_Get(map);
  if (!m) return false;
  const SkBoneData& d = *b->data;
  // Data maps give the bone's setup values. State maps below give the live local values, plus the
  // world values from the last transform.
  m->AddText("length", d.length, nullptr);
  m->AddText("x", d.x, nullptr);
  m->AddText("y", d.y, nullptr);
  m->AddText("angle", d.rotation, nullptr);
  m->AddText("xscale", d.scaleX, nullptr);
  m->AddText("yscale", d.scaleY, nullptr);
  // The root has no parent, so its map gets no "parent" key.
  if (b->parent) m->AddText("parent", 0, b->parent->data->name.c_str());
  return true;
}

bool CSkeletonInstance::GetBoneState(const char* bone, int32_t map) {
  SkBone* b = skeleton_ && bone ? skeleton_->FindBone(bone) : nullptr;
  if (!b) return false;
  DsMutexHold hold;
  CDS_Map* m = DsMap_Get(map);
  if (!m) return false;
  m->AddText("x", b->x, nullptr);
  m->AddText("y", b->y, nullptr);
  m->AddText("angle", b->rotation, nullptr);
  m->AddText("xscale", b->scaleX, nullptr);
  m->AddText("yscale", b->scaleY, nullptr);
  m->AddText("worldX", b->worldX, nullptr);
  m->AddText("worldY", b->worldY, nullptr);
  m->AddText("worldAngleX", b->WorldRotationX(), nullptr);
  m->AddText("worldAngleY", b->WorldRotationY(), nullptr);
  m->AddText("worldScaleX", b->WorldScaleX(), nullptr);
  m->AddText("worldScaleY", b->WorldScaleY(), nullptr);
  m->AddText("appliedAngle", b->appliedRotation, nullptr);
  m->AddText("worldSignX", b->worldSignX, nullptr);
  m->AddText("worldSignY", b->worldSignY, nullptr);
  if (b->parent) m->AddText("parent", 0, b->parent->data->name.c_str());
  return true;
}

bool CSkeletonInstance::SetBoneData(const char* bone, int32_t map) {
  SkBone* b = skeleton_ && bone ? skeleton_->FindBone(bone) : nullptr;
  if (!b) return false;
  DsMutexHold hold;
  CDS_Map* m = DsMap_Get(map);
  if (!m) return false;
  // Setup values belong to the sprite's data: every skeleton made from it
  // sees the change, as with the runtime's own setup pose.
  SkBoneData& d = const_cast<SkBoneData&>(*b->data);
  // Keys that are missing or not finite leave the current values alone.
  MapNumber(m, "length", &d.length);
  MapNumber(m, "x", &d.x);
  MapNumber(m, "y", &d.y);
  MapNumber(m, "angle", &d.rotation);
  MapNumber(m, "xscale", &d.scaleX);
  MapNumber(m, "yscale", &d.scaleY);
  return true;
}

bool CSkeletonInstance::SetBoneState(const char* bone, int32_t map) {
  SkBone* b = skeleton_ && bone ? skeleton_->FindBone(bone) : nullptr;
  if (!b) return false;
  DsMutexHold hold;
  CDS_Map* m = DsMap_Get(map);
  if (!m) return false;
  // Only local values are written. World positions and bounds change at the next pose or
  // UpdatePose, and an applied animation may overwrite these values at the next pose.
  MapNumber(m, "x", &b->x);
  MapNumber(m, "y", &b->y);
  MapNumber(m, "angle", &b->rotation);
  MapNumber(m, "xscale", &b->scaleX);
  MapNumber(m, "yscale", &b->scaleY);
  return true;
}
