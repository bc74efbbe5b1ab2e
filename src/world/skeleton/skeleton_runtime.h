// The skeletal-animation runtime: the atlas and skeleton descriptions (our
// own text formats, docs/skeleton_format.md), bones and slots posed from
// them, animations with their timelines and events, the animation state that
// plays and mixes them on tracks, and the bounding polygons of a pose.
//
// It knows nothing of the engine: textures are plain ids the caller fills in
// on the atlas pages, and events go to a listener function. Everything read
// from outside is checked here: a reader gives null with an error text,
// never a half-built object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// ---- JSON documents ----

struct SkJson {
  enum Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<std::string> keys;  // an object's member names, beside items
  std::vector<SkJson> items;      // an array's elements or an object's values

  const SkJson* Get(const char* key) const;
};
// False with an error text for text that is not one JSON value (nesting
// deeper than 64 counts as malformed).
bool SkJson_Parse(const char* text, size_t length, SkJson* out, std::string* error);

// ---- atlas ----

struct SkAtlasPage {
  std::string name;
  int32_t width = 0, height = 0;
  int32_t texture = -1;  // the renderer's texture id, -1 for none
};
struct SkAtlasRegion {
  std::string name;
  int32_t page = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  float u = 0, v = 0, u2 = 0, v2 = 0;
};
struct SkAtlas {
  std::vector<SkAtlasPage> pages;
  std::vector<SkAtlasRegion> regions;
  const SkAtlasRegion* FindRegion(const std::string& name) const;
};
std::unique_ptr<SkAtlas> SkAtlas_Read(const char* text, size_t length, std::string* error);

// ---- skeleton data ----

enum SkAttachmentType : int32_t { SK_ATTACHMENT_REGION = 0, SK_ATTACHMENT_MESH = 1, SK_ATTACHMENT_BOUNDING_BOX = 2 };

struct SkBone;

struct SkAttachment {
  SkAttachmentType type = SK_ATTACHMENT_REGION;
  std::string name;
  int32_t texture = -1;  // region and mesh: their atlas page's texture
  // Region: placement in its bone's space and size in pixels.
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
  float offset[8] = {};  // corners bottom-left, top-left, top-right, bottom-right
  float uvs[8] = {};     // the same corners' texture coordinates
  // Mesh and bounding box: x, y pairs in the bone's space; a mesh's texture
  // coordinates per vertex and its triangles as vertex indices.
  std::vector<float> vertices;
  std::vector<float> meshUvs;
  std::vector<uint16_t> triangles;

  // The region's corners after its placement changed.
  void UpdateOffset();
  // Region: 8 floats; mesh and box: vertices.size() floats.
  size_t WorldVertexCount() const { return type == SK_ATTACHMENT_REGION ? 8 : vertices.size(); }
  void ComputeWorldVertices(const SkBone& bone, float* out) const;
};

struct SkBoneData {
  std::string name;
  int32_t parent = -1;  // always an earlier bone
  float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};
struct SkSlotData {
  std::string name;
  int32_t bone = 0;
  std::string attachment;  // empty for none
  float r = 1, g = 1, b = 1, a = 1;
};
struct SkSkinEntry {
  int32_t slot;
  SkAttachment* attachment;
};
struct SkSkin {
  std::string name;
  std::vector<std::unique_ptr<SkAttachment>> owned;
  std::vector<SkSkinEntry> entries;
  const SkAttachment* Find(int32_t slot, const std::string& name) const;
};
struct SkEventData {
  std::string name;
  int32_t intValue = 0;
  float floatValue = 0;
  std::string stringValue;
};
struct SkEventKey {
  float time = 0;
  int32_t event = 0;  // index into the data's events
  int32_t intValue = 0;
  float floatValue = 0;
  std::string stringValue;
  bool hasString = false;
};

enum SkTimelineType : int32_t { SK_ROTATE, SK_TRANSLATE, SK_SCALE, SK_ATTACHMENT, SK_COLOR };
struct SkTimeline {
  SkTimelineType type = SK_ROTATE;
  int32_t target = 0;              // a bone, or a slot for attachment and colour
  std::vector<float> times;        // ascending
  std::vector<float> values;       // 1 (rotate), 2 (translate, scale) or 4 (colour) per key
  std::vector<std::string> names;  // attachment keys; empty for none
};
struct SkAnimation {
  std::string name;
  float duration = 0;
  std::vector<SkTimeline> timelines;
  std::vector<SkEventKey> events;  // ascending by time
};

struct SkSkeletonData {
  std::vector<SkBoneData> bones;
  std::vector<SkSlotData> slots;
  std::vector<std::unique_ptr<SkSkin>> skins;
  const SkSkin* defaultSkin = nullptr;
  std::vector<SkEventData> events;
  std::vector<SkAnimation> animations;

  int32_t FindBone(const std::string& name) const;
  int32_t FindSlot(const std::string& name) const;
  const SkSkin* FindSkin(const std::string& name) const;
  const SkAnimation* FindAnimation(const std::string& name) const;
};
// Regions and meshes take their texture coordinates from the atlas (the
// attachment's "path", else its name); null with an error text otherwise.
std::unique_ptr<SkSkeletonData> SkSkeletonData_Read(const char* json, size_t length, const SkAtlas& atlas,
                                                    std::string* error);

// ---- a posed skeleton ----

// Screen coordinates grow downwards: the root's y axis is turned over.
void SkRuntime_SetYDown(bool yDown);
bool SkRuntime_YDown();

struct SkBone {
  const SkBoneData* data = nullptr;
  SkBone* parent = nullptr;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
  float appliedRotation = 0;
  float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
  float worldSignX = 1, worldSignY = 1;
  void SetToSetupPose();
  float WorldRotationX() const;
  float WorldRotationY() const;
  float WorldScaleX() const;
  float WorldScaleY() const;
};
struct SkSlot {
  const SkSlotData* data = nullptr;
  SkBone* bone = nullptr;
  float r = 1, g = 1, b = 1, a = 1;
  const SkAttachment* attachment = nullptr;
};

class SkSkeleton {
 public:
  explicit SkSkeleton(const SkSkeletonData* data);
  SkSkeleton(const SkSkeleton&) = delete;
  SkSkeleton& operator=(const SkSkeleton&) = delete;

  SkBone* Root() { return bones.empty() ? nullptr : &bones[0]; }
  SkBone* FindBone(const std::string& name);
  SkSlot* FindSlot(const std::string& name);
  void SetBonesToSetupPose();
  void SetSlotsToSetupPose();
  void UpdateWorldTransform();
  // Null for no skin. Slots keep their attachments until reset.
  void SetSkin(const SkSkin* newSkin) { skin = newSkin; }
  bool SetSkinByName(const std::string& name);
  // The current skin's attachment, else the default skin's.
  const SkAttachment* GetAttachment(int32_t slot, const std::string& name) const;

  const SkSkeletonData* data;
  std::vector<SkBone> bones;
  std::vector<SkSlot> slots;
  std::vector<SkSlot*> drawOrder;
  const SkSkin* skin = nullptr;
  float x = 0, y = 0;
  bool flipX = false, flipY = false;
  float r = 1, g = 1, b = 1, a = 1;
};

// Poses the skeleton at the animation's time (wrapped when looping, held at
// the ends otherwise), mixed in with weight alpha.
void SkAnimation_Apply(const SkAnimation& animation, SkSkeleton* skeleton, float time, bool loop, float alpha);

// ---- animation state ----

class SkAnimationStateData {
 public:
  explicit SkAnimationStateData(const SkSkeletonData* d) : data(d) {}
  void SetMix(const SkAnimation* from, const SkAnimation* to, float duration);
  bool SetMixByName(const std::string& from, const std::string& to, float duration);
  float GetMix(const SkAnimation* from, const SkAnimation* to) const;

  struct Mix {
    const SkAnimation* from;
    const SkAnimation* to;
    float duration;
  };
  const SkSkeletonData* data;
  float defaultMix = 0;
  std::vector<Mix> mixes;
};

struct SkTrackEntry {
  const SkAnimation* animation = nullptr;
  bool loop = false;
  float time = 0;
  float lastTime = -1;  // events fire for keys after it, up to the time; -1 before the first apply
  std::unique_ptr<SkTrackEntry> previous;  // the animation being mixed out
  float mixTime = 0, mixDuration = 0;
};

class SkAnimationState;
// Event kinds: 3 is a user event of an animation (the only one sent here).
constexpr int32_t SK_EVENT_USER = 3;
using SkListener = void (*)(SkAnimationState* state, int32_t track, int32_t kind, const SkEventKey* key,
                            const SkEventData* data);

class SkAnimationState {
 public:
  explicit SkAnimationState(const SkAnimationStateData* d) : data(d) {}
  SkTrackEntry* SetAnimation(int32_t track, const SkAnimation* animation, bool loop);
  void ClearTrack(int32_t track);
  SkTrackEntry* Track(int32_t track) const;
  int32_t TrackCount() const { return int32_t(tracks.size()); }
  void Update(float delta);
  void Apply(SkSkeleton* skeleton);

  const SkAnimationStateData* data;
  std::vector<std::unique_ptr<SkTrackEntry>> tracks;
  void* rendererObject = nullptr;
  SkListener listener = nullptr;

 private:
  void FireEvents(int32_t track, SkTrackEntry* entry);
};

// ---- bounds of a pose ----

class SkBounds {
 public:
  // The polygons of every slot showing a bounding box; the box around them
  // when asked.
  void Update(const SkSkeleton& skeleton, bool updateBox);
  bool ContainsPoint(float px, float py) const;
  bool IntersectsSegment(float x1, float y1, float x2, float y2) const;

  std::vector<std::vector<float>> polygons;
  std::vector<const SkAttachment*> boxes;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// Whether segments (x1, y1)-(x2, y2) and (x3, y3)-(x4, y4) meet.
bool Sk_SegmentsIntersect(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
