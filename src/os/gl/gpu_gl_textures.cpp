// The OpenGL device's textures: made, locked for writing, uploaded and bound
// to the stages.
#include "os/gl/gpu_gl_internal.h"

namespace os::gl {

GpuTexture* GlGpuDevice::CreateTexture(int width, int height, uint32_t usage, GpuPool) {
  // The pool argument is not used.
  if (width <= 0 || height <= 0 || width > maxTextureSize_ || height > maxTextureSize_) return nullptr;
  GlTexture* t = new GlTexture;
  t->width = width;
  t->height = height;
  t->usage = usage;
  // Any earlier error is read off, so only errors from making the texture count.
  glGetError();
  t->id = NewColourTexture(width, height);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &t->id);
    delete t;
    return nullptr;
  }
  if (usage & kGpuUsageRenderTarget) {
    glGenFramebuffers(1, &t->fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->id, 0);
    // Depth is attached while the new framebuffer is bound, as AttachDepth requires.
    AttachDepth(t);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    BindTargetFramebuffer();
    if (!ok) {
      // ReleaseTexture also frees the framebuffer and any depth buffer already made.
      ReleaseTexture(t);
      return nullptr;
    }
  }
  return t;
}

void GlGpuDevice::ReleaseTexture(GpuTexture* tHandle) {
  GlTexture* t = static_cast<GlTexture*>(tHandle);
  if (!t) return;
  // Stages and the stale slot are emptied, and a released current target falls back to the back
  // buffer.
  for (GlTexture*& bound : stages_) if (bound == t) bound = nullptr;
  if (stale_ == t) stale_ = nullptr;
  if (target_ == t) {
    target_ = nullptr;
    BindTargetFramebuffer();
  }
  if (t->fbo) glDeleteFramebuffers(1, &t->fbo);
  if (t->ownDepth) glDeleteRenderbuffers(1, &t->ownDepth);
  glDeleteTextures(1, &t->id);
  delete t;
}

namespace {

// A page of opaque and translucent images gets a mask of its translucent
// texels, so draws that read only opaque images can skip blending; a page
// wholly opaque, wholly translucent or drawn into needs none.
void MarkClearTexels(GlTexture& t) {
  // Swapping with an empty vector frees the old mask's memory.
  std::vector<uint64_t>().swap(t.clearMask);
  t.maskWords = 0;
  if (t.fbo || t.opaque || t.width <= 0 || t.height <= 0) return;
  // No opaque texel means the page is wholly translucent.
  if (std::none_of(t.lockBuffer.begin(), t.lockBuffer.end(), [](uint32_t texel) { return texel >= 0xFF000000u; }))
    return;
  // One bit per texel, with each row rounded up to 64-bit words: a width of 100 takes 2 words per
  // row.
  t.maskWords = (t.width + 63) / 64;
  t.clearMask.assign(size_t(t.maskWords) * size_t(t.height), 0);
  for (int y = 0; y < t.height; ++y) {
    const uint32_t* row = t.lockBuffer.data() + size_t(y) * size_t(t.width);
    uint64_t* bits = t.clearMask.data() + size_t(y) * size_t(t.maskWords);
    for (int x = 0; x < t.width; ++x)
      if (row[x] < 0xFF000000u) bits[x >> 6] |= uint64_t(1) << (x & 63);
  }
}

}  // namespace

// Always locks the whole texture into a CPU copy that starts as zeros. The copy is filled from the
// GPU unless the lock discards, and the pitch is width*4: 400 for a width of 100.
void* GlGpuDevice::LockRect(GpuTexture* tHandle, int* pitch, uint32_t flags) {
  GlTexture* t = static_cast<GlTexture*>(tHandle);
  if (!t || t->locked) return nullptr;
  if (t == stale_) RestoreStale();
  t->lockBuffer.assign(size_t(t->width) * size_t(t->height), 0);
  if (!(flags & kGpuLockDiscard)) {
    // The spare unit above the stages is used, so stage bindings stay.
    glActiveTexture(GL_TEXTURE0 + kGpuMaxStages);
    glBindTexture(GL_TEXTURE_2D, t->id);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, t->lockBuffer.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
  }
  t->locked = true;
  t->lockFlags = flags;
  *pitch = t->width * 4;
  return t->lockBuffer.data();
}

GpuResult GlGpuDevice::UnlockRect(GpuTexture* tHandle) {
  GlTexture* t = static_cast<GlTexture*>(tHandle);
  if (!t || !t->locked) return kGpuErrInvalidCall;
  t->locked = false;
  if (t == stale_) RestoreStale();
  // Unless the lock was read-only, the opacity facts are worked out again and the copy is uploaded
  // with a new stamp. The copy is freed either way.
  if (!(t->lockFlags & kGpuLockReadOnly)) {
    t->opaque = !t->fbo && std::all_of(t->lockBuffer.begin(), t->lockBuffer.end(),
                                       [](uint32_t texel) { return texel >= 0xFF000000u; });
    MarkClearTexels(*t);
    t->uploadStamp = ++uploads_;
    glActiveTexture(GL_TEXTURE0 + kGpuMaxStages);
    glBindTexture(GL_TEXTURE_2D, t->id);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->width, t->height, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, t->lockBuffer.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
  }
  std::vector<uint32_t>().swap(t->lockBuffer);
  return kGpuOk;
}

void GlGpuDevice::SetTexture(uint32_t stage, GpuTexture* tHandle) {
  GlTexture* t = static_cast<GlTexture*>(tHandle);
  if (stage >= kGpuMaxStages) return;
  // A released texture leaves its stages empty (and OpenGL its units
  // unbound), so an equal pointer here is still bound.
  if (stages_[stage] == t && !forceStates_) return;
  stages_[stage] = t;
  if (stage != 0) glActiveTexture(GL_TEXTURE0 + stage);
  glBindTexture(GL_TEXTURE_2D, t ? t->id : 0);
  if (stage != 0) glActiveTexture(GL_TEXTURE0);
}

// A single level with nearest filtering and RGBA8 storage whose contents are left unset.
GLuint GlGpuDevice::NewColourTexture(int width, int height) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glActiveTexture(GL_TEXTURE0 + kGpuMaxStages);  // a spare unit, so stage bindings stay
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  return id;
}

}  // namespace os::gl
