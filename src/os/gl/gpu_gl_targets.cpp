// The OpenGL device's render targets and back buffer: choosing the target,
// the back buffer on the window or in its own framebuffer, reading pixels back,
// and clears, with what depth and stencil are known to hold so a clear to
// the same values is left out.
#include "os/gl/gpu_gl_internal.h"

namespace os::gl {

// Only slot 0 is accepted, and only a texture made with a framebuffer; a null texture selects the
// back buffer. The viewport is then reset to the whole of the new target: a 256x128 texture gets a
// 256x128 viewport.
GpuResult GlGpuDevice::SetRenderTarget(uint32_t slot, GpuTexture* tHandle) {
  GlTexture* t = static_cast<GlTexture*>(tHandle);
  if (slot != 0) return kGpuErrInvalidCall;
  if (t && !t->fbo) return kGpuErrInvalidCall;
  target_ = t;
  BindTargetFramebuffer();
  GpuViewport v;
  v.width = t ? t->width : params_.backBufferWidth;
  v.height = t ? t->height : params_.backBufferHeight;
  SetViewport(v);
  return kGpuOk;
}

// A null result means the back buffer is the current target.
GpuResult GlGpuDevice::GetRenderTarget(uint32_t slot, GpuTexture** t) {
  if (slot != 0) return kGpuErrNotAvailable;
  *t = target_;
  return kGpuOk;
}

// The rectangle must lie inside the texture, or inside the back buffer when the texture is null;
// out must hold w*h texels, one row after another from the top. Zero width or height passes the
// check.
GpuResult GlGpuDevice::ReadPixels(GpuTexture* tHandle, int x, int y, int w, int h, uint32_t* out) {
  GlTexture* t = static_cast<GlTexture*>(tHandle);
  int tw = t ? t->width : params_.backBufferWidth;
  int th = t ? t->height : params_.backBufferHeight;
  // For example, on a 640-wide target x=600 with w=50 ends at 650 and is refused.
  if ((t && !t->id) || x < 0 || y < 0 || w < 0 || h < 0 || x + w > tw || y + h > th) return kGpuErrInvalidCall;
  // A texture traded into the back buffer holds the old back-buffer image in its own framebuffer
  // until RestoreStale copies its real image back.
  if (t && t == stale_) RestoreStale();
  // A texture that is no render target (a texture page) is read through a
  // framebuffer made for the read.
  if (!t) ApplyPendingClear();
  GLuint readFbo = 0;
  if (t && !t->fbo) {
    glGenFramebuffers(1, &readFbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->id, 0);
  } else {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t ? t->fbo : onWindow_ ? 0 : backFbo_);
  }
  // An incomplete framebuffer reads nothing and makes the call fail.
  const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // Row y of the request is window row th-1-y: with th=480, row 0 is read from row 479.
  if (complete && !t && onWindow_) {
    // The window's rows run from the bottom.
    for (int row = 0; row < h; ++row)
      glReadPixels(x, th - 1 - (y + row), w, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out + size_t(row) * w);
  } else if (complete) {
    // Framebuffers keep row 0 at the top, so the whole block is read in one call.
    glReadPixels(x, y, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out);
  }
  if (readFbo) glDeleteFramebuffers(1, &readFbo);
  // Reading left GL_READ_FRAMEBUFFER elsewhere, so the target is bound again for both reading and
  // drawing.
  BindTargetFramebuffer();
  return glGetError() == GL_NO_ERROR && complete ? kGpuOk : kGpuErrInvalidCall;
}

// Turning keeping off drops any kept image. After turning it on, GetFrontBufferData reads the
// window's front buffer until KeepShownImage copies a frame.
void GlGpuDevice::KeepPresentedFrames(bool keep) {
  keepShown_ = keep;
  if (!keep) haveShown_ = false;
}

// Returns the kept copy of the last shown frame, or else the window's front buffer at its drawable
// size, as top-first rows. width and height are written only when the read goes ahead.
GpuResult GlGpuDevice::GetFrontBufferData(int* width, int* height, std::vector<uint32_t>* out) {
  if (!keepShown_) return kGpuErrNotAvailable;
  int w = 0, h = 0;
  if (haveShown_) w = shownWidth_, h = shownHeight_;
  else SDL_GL_GetDrawableSize(window_, &w, &h);
  if (w <= 0 || h <= 0) return kGpuErrInvalidCall;
  out->assign(size_t(w) * size_t(h), 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, haveShown_ ? shownFbo_ : 0);
  if (!haveShown_) glReadBuffer(GL_FRONT);
  // Both have the window's row order: row 0 at the bottom.
  for (int row = 0; row < h; ++row)
    glReadPixels(0, h - 1 - row, w, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out->data() + size_t(row) * w);
  if (!haveShown_) glReadBuffer(GL_BACK);
  BindTargetFramebuffer();
  *width = w;
  *height = h;
  return glGetError() == GL_NO_ERROR ? kGpuOk : kGpuErrInvalidCall;
}

// Keeps a copy of the frame about to be shown in a renderbuffer of the given size.
void GlGpuDevice::KeepShownImage(int width, int height) {
  if (width <= 0 || height <= 0) return;
  // Storage is made again only on first use or when the size changes, for example from 640x480 to
  // 800x600.
  if (!shownFbo_ || width != shownWidth_ || height != shownHeight_) {
    if (!shownFbo_) glGenFramebuffers(1, &shownFbo_);
    if (!shownColour_) glGenRenderbuffers(1, &shownColour_);
    glBindRenderbuffer(GL_RENDERBUFFER, shownColour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shownFbo_);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, shownColour_);
    shownWidth_ = width;
    shownHeight_ = height;
  }
  // From the back buffer's own image where it has one, as Present copies it
  // to the window: a window the X server does not show may own no pixels to
  // read back.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, onWindow_ ? 0 : backFbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shownFbo_);
  // Blits obey the scissor and the colour mask, so both are opened for the copy. ApplyColourMask
  // then puts back the mask from the render states.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (onWindow_) {
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  } else {
    // The back buffer's top-first rows are flipped into window order and scaled to the kept size.
    // A 640x480 back buffer kept at 1280x960 uses linear filtering.
    const bool same = width == params_.backBufferWidth && height == params_.backBufferHeight;
    glBlitFramebuffer(0, 0, params_.backBufferWidth, params_.backBufferHeight, 0, height, width, 0,
                      GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
  }
  ApplyColourMask();
  // When the copy's framebuffer is incomplete, GetFrontBufferData falls back to the front buffer.
  haveShown_ = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  ++shownCopies_;
}

// Returns whether the request was met. For example, wanting the window while it is 800x600 and the
// back buffer is 640x480 returns false and leaves the framebuffer in use. Not wanting the window
// always succeeds.
bool GlGpuDevice::SetBackBufferOnWindow(bool want) {
  // The window must be the back buffer's size (it may have been resized
  // since the device was last reset) and able to draw like it.
  int w = 0, h = 0;
  if (want) SDL_GL_GetDrawableSize(window_, &w, &h);
  const bool on = want && clipControl_ && windowDepthFits_ && w == params_.backBufferWidth &&
                  h == params_.backBufferHeight;
  // Only an actual change moves the image.
  if (on != onWindow_) RowOrderChange([&] {
    // The image moves along, so what the back buffer shows stays.
    ApplyPendingClear();
    if (!on) RestoreStale();  // the back buffer's image is about to take its place
    // The window is bottom-up and the framebuffer top-down, so each copy flips the rows.
    if (on) CopyImage(backFbo_, false, 0, true);
    else CopyImage(0, true, backFbo_, false);
    onWindow_ = on;
  });
  return on == want;
}

// The texture must be a render target of exactly the back buffer's size.
GpuResult GlGpuDevice::CopyBackBufferTo(GpuTexture* tHandle) {
  GlTexture* t = static_cast<GlTexture*>(tHandle);
  if (!t || !t->fbo || t->width != params_.backBufferWidth || t->height != params_.backBufferHeight)
    return kGpuErrInvalidCall;
  // The copy writes its whole image, which is what a restore would have done.
  if (t == stale_) stale_ = nullptr;  // its own image is replaced whole
  if (!onWindow_) RestoreStale();
  // A clear that was put off must land before the image is read.
  ApplyPendingClear();
  // From the window the rows are flipped. From the back buffer's framebuffer they are copied as
  // they are.
  CopyImage(onWindow_ ? 0 : backFbo_, onWindow_, t->fbo, false);
  BindTargetFramebuffer();
  return kGpuOk;
}

// Copies a rectangle between two different, unlocked render targets. A lost device reports success
// and copies nothing. Bad pointers and locks are refused before the lost check.
GpuResult GlGpuDevice::CopyRect(GpuTexture* dHandle, int x, int y, GpuTexture* sHandle, int sx, int sy, int w,
                                int h) {
  GlTexture* d = static_cast<GlTexture*>(dHandle);
  GlTexture* s = static_cast<GlTexture*>(sHandle);
  // A copy within one target may overlap itself, which a blit leaves
  // undefined.
  if (!d || !s || d == s || !d->fbo || !s->fbo || d->locked || s->locked) return kGpuErrNotAvailable;
  if (lost_) return kGpuOk;
  // For example, x=200 with w=64 on a 256-wide target ends at 264 and is refused.
  if (x < 0 || y < 0 || sx < 0 || sy < 0 || w < 1 || h < 1 || x + w > d->width || y + h > d->height ||
      sx + w > s->width || sy + h > s->height)
    return kGpuErrInvalidCall;
  // Either side's real image may be in the back buffer, so it is restored first.
  if (stale_ == d || stale_ == s) RestoreStale();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, s->fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d->fbo);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Targets keep row 0 at the top on both sides: no flip.
  glBlitFramebuffer(sx, sy, sx + w, sy + h, x, y, x + w, y + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  ApplyColourMask();
  BindTargetFramebuffer();
  return kGpuOk;
}

// Copies a whole back-buffer-sized image between two framebuffers, flipping it when their row
// orders differ. The read and draw bindings are left on from and to.
void GlGpuDevice::CopyImage(GLuint from, bool fromBottomUp, GLuint to, bool toBottomUp) {
  const int w = params_.backBufferWidth, h = params_.backBufferHeight;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (fromBottomUp == toBottomUp) glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  else glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  ApplyColourMask();
}

// Clears of depth or stencil to values already held are dropped first. A whole colour-only clear
// of the back buffer may be put off. Anything else is a glClear limited to the viewport.
GpuResult GlGpuDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
  flags = LeaveOutKnownDepth(flags, z, stencil);
  if (!flags) return kGpuOk;
  if (stale_ && (flags & kGpuClearTarget)) {  // depth and stencil are shared: only colour matters
    const int tw = target_ ? target_->width : params_.backBufferWidth;
    const int th = target_ ? target_->height : params_.backBufferHeight;
    // With x=0, y=0 and a 640x480 viewport on a 640x480 target, the clear is whole.
    const bool whole = viewport_.x <= 0 && viewport_.y <= 0 && viewport_.x + viewport_.width >= tw &&
                       viewport_.y + viewport_.height >= th;
    if (target_ == stale_ && whole) stale_ = nullptr;  // its own image would be cleared anyway
    else if ((!target_ && !onWindow_) || target_ == stale_) RestoreStale();
  }
  // Colour-only clears of the whole back buffer are only recorded here (see DeferBackBufferClear).
  if (!target_ && DeferBackBufferClear(flags, colour)) return kGpuOk;
  // A clear put off earlier must land before a partial clear or a depth clear is drawn over it.
  if (!target_) ApplyPendingClear();
  GLbitfield bits = 0;
  glEnable(GL_SCISSOR_TEST);
  glScissor(viewport_.x, GlRow(viewport_.y, viewport_.height), viewport_.width, viewport_.height);
  if (flags & kGpuClearTarget) {
    bits |= GL_COLOR_BUFFER_BIT;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // colour is ARGB in 32 bits: 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128/255.
    glClearColor(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                 float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
  }
  if (flags & kGpuClearZBuffer) {
    bits |= GL_DEPTH_BUFFER_BIT;
    glDepthMask(GL_TRUE);
    glClearDepth(z);
  }
  if (flags & kGpuClearStencil) {
    bits |= GL_STENCIL_BUFFER_BIT;
    glStencilMask(0xFFFFFFFF);
    glClearStencil(GLint(stencil));
  }
  glClear(bits);
  glDisable(GL_SCISSOR_TEST);
  ApplyColourMask();
  // glClear obeys the write masks, so they were opened above and are now set back from the render
  // states.
  glDepthMask(rs_[kGpuRsZWriteEnable] ? GL_TRUE : GL_FALSE);
  glStencilMask(rs_[kGpuRsStencilWriteMask]);
  return kGpuOk;
}

// Swaps the source texture's colour texture and framebuffer with the back buffer's. The back
// buffer then shows the texture's image without a copy. Returns false, changing nothing, unless
// the back buffer is the current target, is off the window, and shares its depth buffer and size
// with the source.
bool GlGpuDevice::ExchangeWithBackBuffer(GlTexture* source) {
  // Both framebuffers must share the depth buffer for the trade to go unseen.
  if (target_ || onWindow_ || !backDepth_ || source->ownDepth || source->width != params_.backBufferWidth ||
      source->height != params_.backBufferHeight)
    return false;
  // The back buffer's own image, cleared or not, is no longer seen.
  pendingClear_ = false;
  std::swap(source->id, backColour_);
  std::swap(source->fbo, backFbo_);
  // The source's GL texture id has changed, so every stage holding it is bound again.
  for (uint32_t s = 0; s < kGpuMaxStages; ++s) {
    if (stages_[s] != source) continue;
    glActiveTexture(GL_TEXTURE0 + s);
    glBindTexture(GL_TEXTURE_2D, source->id);
  }
  glActiveTexture(GL_TEXTURE0);
  // Until RestoreStale, the source's real image lives in backFbo_ and its own framebuffer holds
  // the old back-buffer image.
  stale_ = source;
  BindTargetFramebuffer();
  return true;
}

// Copies the back buffer's image into the stale texture, so both then hold it.
void GlGpuDevice::RestoreStale() {
  if (!stale_) return;
  ApplyPendingClear();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, stale_->fbo);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBlitFramebuffer(0, 0, stale_->width, stale_->height, 0, 0, stale_->width, stale_->height, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  ApplyColourMask();
  stale_ = nullptr;
  BindTargetFramebuffer();
}

// A restore happens only if the next draw would write the back buffer's framebuffer, write the
// stale texture, or sample it on a stage.
void GlGpuDevice::SettleStaleForDraw() {
  if (!stale_) return;
  bool touches = (!target_ && !onWindow_) || target_ == stale_;
  for (GlTexture* bound : stages_) touches = touches || bound == stale_;
  if (touches) RestoreStale();
}

// Picks what is known about the depth buffer the next draw or clear uses. That is the target's own
// depth buffer, the window's, or else the back buffer's shared one. Returns null when that shared
// buffer does not exist.
DepthContents* GlGpuDevice::CurrentDepth(int* width, int* height) {
  if (target_ && target_->ownDepth) {
    *width = target_->width;
    *height = target_->height;
    return &target_->ownDepthContents;
  }
  if (!target_ && onWindow_) {
    *width = params_.backBufferWidth;
    *height = params_.backBufferHeight;
    return &windowDepthContents_;
  }
  if (!backDepth_) return nullptr;
  *width = params_.backBufferWidth;
  *height = params_.backBufferHeight;
  return &backDepthContents_;
}

// Returns flags with any depth or stencil clear removed whose value is already held. Values count
// as held only after a clear that covers the whole depth buffer; a partial clear makes them
// unknown.
uint32_t GlGpuDevice::LeaveOutKnownDepth(uint32_t flags, float z, uint32_t stencil) {
  int dw = 0, dh = 0;
  DepthContents* d = CurrentDepth(&dw, &dh);
  if (!d) return flags;
  const bool whole = viewport_.x <= 0 && viewport_.y <= 0 && viewport_.x + viewport_.width >= dw &&
                     viewport_.y + viewport_.height >= dh;
  if (flags & kGpuClearZBuffer) {
    // Depth is clamped to 0..1, so z=1.5 counts as 1.0.
    const float value = z < 0.0f ? 0.0f : z > 1.0f ? 1.0f : z;
    if (d->depthKnown && d->depth == value) {
      flags &= ~uint32_t(kGpuClearZBuffer);
    } else {
      d->depthKnown = whole;
      d->depth = value;
    }
  }
  if (flags & kGpuClearStencil) {
    // The window's buffer, when drawn on, has the back buffer's format.
    const bool hasStencil = (target_ && target_->ownDepth) || depthHasStencil_;
    // Only 8 stencil bits are kept: 0x1FF counts as 0xFF. Without a stencil buffer the stencil
    // clear is always dropped.
    const uint32_t value = stencil & 0xFF;
    if (!hasStencil || (d->stencilKnown && d->stencil == value)) {
      flags &= ~uint32_t(kGpuClearStencil);
    } else {
      d->stencilKnown = whole;
      d->stencil = value;
    }
  }
  return flags;
}

// Under the current render states a draw may write depth or stencil, so the values those writes
// could change stop counting as known.
void GlGpuDevice::NoteDepthWrites() {
  const bool depthWrites = depthTest_ && rs_[kGpuRsZWriteEnable];
  const bool stencilWrites = rs_[kGpuRsStencilEnable] && rs_[kGpuRsStencilWriteMask] != 0;
  if (!depthWrites && !stencilWrites) return;
  int dw = 0, dh = 0;
  DepthContents* d = CurrentDepth(&dw, &dh);
  if (!d) return;
  if (depthWrites) d->depthKnown = false;
  if (stencilWrites) d->stencilKnown = false;
}

// Puts off only a colour-only clear covering the whole back buffer's framebuffer while no texture
// is stale. A later clear of this kind simply replaces the recorded colour.
bool GlGpuDevice::DeferBackBufferClear(uint32_t flags, uint32_t colour) {
  if (flags != kGpuClearTarget || stale_ || onWindow_) return false;
  if (viewport_.x > 0 || viewport_.y > 0 || viewport_.x + viewport_.width < params_.backBufferWidth ||
      viewport_.y + viewport_.height < params_.backBufferHeight)
    return false;
  pendingClear_ = true;
  pendingColour_ = colour;
  return true;
}

// Performs the recorded clear over the whole back buffer's framebuffer without a scissor, then
// binds the current target again.
void GlGpuDevice::ApplyPendingClear() {
  if (!pendingClear_) return;
  pendingClear_ = false;
  glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const uint32_t c = pendingColour_;
  glClearColor(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
               float(c >> 24) / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ApplyColourMask();
  BindTargetFramebuffer();
}

// The names are zeroed so later checks, such as on backDepth_, see no back buffer.
void GlGpuDevice::DestroyBackBuffer() {
  if (backFbo_) glDeleteFramebuffers(1, &backFbo_);
  if (backColour_) glDeleteTextures(1, &backColour_);
  if (backDepth_) glDeleteRenderbuffers(1, &backDepth_);
  backFbo_ = backColour_ = backDepth_ = 0;
}

// The texture's framebuffer must be bound. A target no larger than the back buffer shares its
// depth buffer and leaves ownDepth at 0, which ExchangeWithBackBuffer needs. A larger target, such
// as 1024x1024 against 640x480, gets its own 24-bit depth and 8-bit stencil.
void GlGpuDevice::AttachDepth(GlTexture* t) {
  if (t->width <= params_.backBufferWidth && t->height <= params_.backBufferHeight && backDepth_) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthHasStencil_ ? GL_DEPTH_STENCIL_ATTACHMENT
                                                               : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, backDepth_);
    return;
  }
  glGenRenderbuffers(1, &t->ownDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, t->ownDepth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, t->width, t->height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->ownDepth);
}

// Asks the default framebuffer for its depth and stencil sizes: 24 and 8 for GL_DEPTH24_STENCIL8,
// and otherwise 16 bits of depth with stencil not checked. Any GL error gives false, and
// framebuffer 0 stays bound.
bool GlGpuDevice::WindowDepthIs(GLenum depthFormat) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLint depth = 0, stencil = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencil);
  const bool error = glGetError() != GL_NO_ERROR;
  if (depthFormat == GL_DEPTH24_STENCIL8) return !error && depth == 24 && stencil == 8;
  return !error && depth == 16;
}

// clipControl_ is called only when the wanted origin changes, and never when it is absent. The
// window uses the upper-left origin.
void GlGpuDevice::ApplyClipOrigin() {
  const bool upper = OnWindow();
  if (upper == clipUpper_ || !clipControl_) return;
  clipUpper_ = upper;
  clipControl_(upper ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
}

// Binds the current target's framebuffer, the window, or the back buffer's framebuffer, in that
// order of choice, for both reading and drawing.
void GlGpuDevice::BindTargetFramebuffer() {
  glBindFramebuffer(GL_FRAMEBUFFER, target_ ? target_->fbo : onWindow_ ? 0 : backFbo_);
  ApplyClipOrigin();
}

}  // namespace os::gl
