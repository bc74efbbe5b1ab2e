// Skeleton sprites and the skeletons of instances: the engine's side of the
// skeletal-animation runtime (skeleton_runtime.h). A skeleton sprite holds
// the atlas and skeleton data read from the data image or from files and
// draws them; every instance showing one gets its own posed skeleton, which
// turns the frame-based image index into the runtime's time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "world/skeleton/skeleton_runtime.h"

class CInstance;
class CSkeletonInstance;

// The texts of a skeleton record are stored scrambled: from each byte the
// low byte of a running key is subtracted, and the key then becomes
// key * (key + 1). Both texts start from this seed; the image builder writes
// them with Skeleton_Scramble.
constexpr uint32_t SKELETON_SCRAMBLE_SEED = 0x6B1E7A5Du;
void Skeleton_Scramble(uint8_t* bytes, size_t length);
void Skeleton_Unscramble(uint8_t* bytes, size_t length);

class CSkeletonSprite {
 public:
  CSkeletonSprite() = default;
  ~CSkeletonSprite() { Free(); }
  CSkeletonSprite(const CSkeletonSprite&) = delete;
  CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

  // "<folder><name>.atlas" and "<folder><name>.json", each from the save
  // area first, then the program's folder.
  bool Load(const char* name, const char* folder);
  // A record's texts (scrambled) and its PNG texture image with the size the
  // record gives it. Nothing is written to the consoles.
  bool LoadFromChunk(const uint8_t* json, uint32_t jsonLength, const uint8_t* atlas, uint32_t atlasLength,
                     const uint8_t* texture, uint32_t textureSize, int32_t textureWidth, int32_t textureHeight);
  // A ".json" file: its folder and name without the extension.
  bool LoadFromFile(const char* path);
  void Free();
  bool IsLoaded() const { return atlas_ && data_; }

  float GetAnimationDuration(const char* name) const;
  int32_t GetAnimationFrames(const char* name) const;
  void ListAnimations(int32_t list) const;
  void ListSkins(int32_t list) const;
  void ListSlots(int32_t list) const;

  void DrawSkeleton(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale,
                    float yscale, float angle, uint32_t colour, float alpha, CInstance* instance);
  void DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale, float yscale,
                float angle, uint32_t colour, float alpha);
  void DrawInstance(const CSkeletonInstance* source, const char* animation, const char* skin, float frame, float x,
                    float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
  void DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale, float yscale, float angle);
  // The sprite's own drawing: with the skeleton of the instance being drawn
  // when it has one.
  void Draw(int32_t frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
  static void DrawSlots(const SkSkeleton* skeleton, uint32_t colour, float alpha);
  static void DrawBounds(const SkBounds& bounds);

  const SkSkeletonData* Data() const { return data_.get(); }
  // Instances share the data: a sprite deleted while they live leaves it
  // with them.
  std::shared_ptr<SkSkeletonData> SharedData() const { return data_; }
  const SkAtlas* Atlas() const { return atlas_.get(); }

 private:
  bool Build(const char* atlasText, size_t atlasLength, const char* jsonText, size_t jsonLength, bool report);
  void LoadPageTextures();

  std::unique_ptr<SkAtlas> atlas_;
  std::shared_ptr<SkSkeletonData> data_;
  // The in-memory texture of a record, while its pages are loaded.
  const uint8_t* texture_ = nullptr;
  uint32_t textureSize_ = 0;
  int32_t textureWidth_ = 0, textureHeight_ = 0;
};

// Bone values exchanged with scripts through ds maps.
class CSkeletonInstance {
 public:
  explicit CSkeletonInstance(const CSkeletonSprite* sprite);
  // A copy of another instance's skeleton (only track 0 is taken over).
  explicit CSkeletonInstance(const CSkeletonInstance& other);
  ~CSkeletonInstance() { Free(); }
  CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;
  static CSkeletonInstance* CopyFrom(const CSkeletonInstance* source) { return new CSkeletonInstance(*source); }

  void Init(const SkSkeletonData* data);
  void Free();

  // Animation.
  void SetAnimation(const char* name);
  void SetTrackAnimation(const char* name, int32_t track);
  void ClearTrack(int32_t track);
  void SetMix(const char* from, const char* to, float duration);
  std::string GetAnimationName(int32_t track) const;
  int32_t GetFrameCount(int32_t track) const;
  double GetFrame(int32_t track) const;
  void SetFrame(int32_t track, float frame);
  float GetAnimationDuration(const char* name) const;
  int32_t GetAnimationFrames(const char* name) const;

  // Skins and attachments.
  void SetSkin(const char* name);
  std::string GetSkinName() const;
  std::string GetAttachmentName(const char* slot) const;
  bool FindAttachment(const char* slot, const char* name) const;
  void SetAttachment(const char* slot, const char* name, bool createdOnly);
  void CreateAttachmentFromSprite(const char* name, int32_t sprite, int32_t frame, float xorigin, float yorigin,
                                  float xscale, float yscale, float rotation);
  void CreateAttachment(const char* name, const char* pageName, int32_t texture, int32_t width, int32_t height,
                        float u, float v, float u2, float v2, float x, float y, float xscale, float yscale,
                        float rotation);

  // Pose and bounds.
  void Pose(int32_t frame, float x, float y, float xscale, float yscale, float angle, CInstance* instance);
  bool GetBoundingBox(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom, int32_t frame, float x, float y,
                      float xscale, float yscale, float angle);
  bool GetMinMax(float* minX, float* minY, float* maxX, float* maxY);
  int32_t GetBoundsCount();
  bool GetBoundsPolygon(int32_t index, std::string* name, int32_t* count, std::vector<float>* coords);

  // Collision tests; each poses first.
  bool ContainsPoint(int32_t frame, float x, float y, float xscale, float yscale, float angle, float px, float py);
  bool IntersectsLine(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                      float x2, float y2);
  bool IntersectsRectangle(int32_t frame, float x, float y, float xscale, float yscale, float angle, float x1,
                           float y1, float x2, float y2);
  bool IntersectsEllipse(int32_t frame, float x, float y, float xscale, float yscale, float angle, int32_t left,
                         int32_t top, int32_t right, int32_t bottom);
  bool CollidesWithSkeleton(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                            CSkeletonInstance* other, int32_t otherFrame, float ox, float oy, float oxscale,
                            float oyscale, float oangle);
  bool CollidesWithMask(int32_t frame, float x, float y, float xscale, float yscale, float angle, int32_t sprite,
                        const int32_t box[4], int32_t spriteFrame, float sx, float sy, float sxscale, float syscale,
                        float sangle);

  // Bone values through ds maps; false for a missing bone or map.
  bool GetBoneData(const char* bone, int32_t map);
  bool GetBoneState(const char* bone, int32_t map);
  bool SetBoneData(const char* bone, int32_t map);
  bool SetBoneState(const char* bone, int32_t map);

  SkSkeleton* Skeleton() { return skeleton_.get(); }
  const SkSkeleton* Skeleton() const { return skeleton_.get(); }
  SkAnimationState* State() { return state_.get(); }
  const SkBounds& Bounds() const { return bounds_; }
  const SkSkeletonData* Data() const { return data_; }

  int32_t lastFrame = 0;
  uint8_t drawBounds = 0;
  uint8_t frameSet = 0;
  float baseXScale = 1, baseYScale = 1;

 bool Busy() const { return busy_ > 0; }
  void MarkReleasePending() { releasePending_ = true; }

 private:
  void UpdatePose();
  void PoseSteps(int32_t frame, float x, float y, float xscale, float yscale, float angle, CInstance* instance);

  int32_t busy_ = 0;
  bool releasePending_ = false;
  // Keeps the skeleton alive across a pose whose results are still read.
  struct BusyHold {
    explicit BusyHold(CSkeletonInstance* s) : skeleton(s) { ++s->busy_; }
    ~BusyHold() {
      if (--skeleton->busy_ == 0 && skeleton->releasePending_) delete skeleton;
    }
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;
    CSkeletonInstance* skeleton;
  };

  struct Created {
    std::unique_ptr<SkAtlas> atlas;
    std::unique_ptr<SkAttachment> attachment;
    std::string pageName;
  };
  std::vector<Created> created_;
  std::unique_ptr<SkSkeleton> skeleton_;
  SkBounds bounds_;
  const SkAnimation* current_ = nullptr;
  std::unique_ptr<SkAnimationStateData> stateData_;
  std::unique_ptr<SkAnimationState> state_;
  const SkSkeletonData* data_ = nullptr;
  std::shared_ptr<SkSkeletonData> keep_;  // keeps data_ alive
};

// Frames per second of skeleton time: the room's speed (30 without a room),
// or the game's speed in new-format data.
float Skeleton_FrameRate();

// The instance's skeleton, made on first need when its sprite is a skeleton
// sprite; null otherwise.
CSkeletonInstance* Skeleton_ForInstance(CInstance* instance);
// Deletes a skeleton, or marks it to go when the pose running on it ends.
void Skeleton_Release(CSkeletonInstance* skeleton);
// The instance being drawn or posed, whose events an animation raises.
extern CInstance* g_SkeletonCurrentInstance;

// Hooks into the sprites, the instances and the collision code.
void Skeleton_Install();
// The graphics family's skeleton built-ins.
void Graphic_RegisterSkeletonFunctions();
