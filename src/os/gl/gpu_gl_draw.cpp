// The OpenGL device's vertex buffers and drawing: static and streamed
// buffers, vertex declarations, attribute set-up, drawing in pieces, quads
// through the shared index list and what a draw is found to cover.
#include "os/gl/gpu_gl_internal.h"

namespace os::gl {

// Zero bytes gives null. A dynamic buffer becomes a ring of slots, each bytes long, used round by
// round; a static one keeps a zeroed CPU copy that draws upload from. The first glGetError clears
// old errors, so the later check sees only this call's.
GpuVertexBuffer* GlGpuDevice::CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t, GpuPool) {
  if (bytes == 0) return nullptr;
  GlVertexBuffer* b = new GlVertexBuffer;
  b->size = bytes;
  b->usage = usage;
  b->dynamic = (usage & kGpuUsageDynamic) != 0;
  glGetError();
  glGenBuffers(1, &b->id);
  glBindBuffer(GL_ARRAY_BUFFER, b->id);
  if (b->dynamic) {
    const uint64_t slots = kStreamBytes / bytes;
    // Slots are kStreamBytes divided by the size, clamped to 3..64: a buffer over a third of
    // kStreamBytes still gets three slots, and a tiny one stops at 64.
    b->slots = uint32_t(slots < 3 ? 3 : slots > 64 ? 64 : slots);
    b->slotFrame.assign(b->slots, 0);
    const GLsizeiptr total = GLsizeiptr(b->slots) * GLsizeiptr(bytes);
    // With glBufferStorage the whole ring is mapped once, persistently and coherently, so locks
    // hand out pointers without mapping.
    if (bufferStorage_) {
      const GLbitfield bits = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
      bufferStorage_(GL_ARRAY_BUFFER, total, nullptr, bits);
      b->mapped = static_cast<uint8_t*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, total, bits));
    }
    if (!b->mapped) {
      // Storage made by glBufferStorage cannot be remade; start again.
      glGetError();
      glDeleteBuffers(1, &b->id);
      glGenBuffers(1, &b->id);
      glBindBuffer(GL_ARRAY_BUFFER, b->id);
      glBufferData(GL_ARRAY_BUFFER, total, nullptr, GL_STREAM_DRAW);
    }
  } else {
    b->shadow.assign(bytes, 0);
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
  }
  // Any GL error in the steps above frees the buffer and returns null.
  if (glGetError() != GL_NO_ERROR) {
    glDeleteBuffers(1, &b->id);
    delete b;
    return nullptr;
  }
  // Only streamed buffers are tracked, for the per-frame fence bookkeeping and for unmapping at
  // shutdown.
  if (b->dynamic) dynamicBuffers_.push_back(b);
  return b;
}

// A null handle is ignored. The current stream is dropped if it is this buffer, and the attribute
// set-up is marked invalid since it may name this buffer. Streamed buffers leave the tracking list
// and are unmapped before deletion.
void GlGpuDevice::ReleaseVertexBuffer(GpuVertexBuffer* bHandle) {
  GlVertexBuffer* b = static_cast<GlVertexBuffer*>(bHandle);
  if (!b) return;
  if (stream_ == b) stream_ = nullptr;
  attributesValid_ = false;
  if (b->dynamic) {
    for (size_t i = 0; i < dynamicBuffers_.size(); ++i)
      if (dynamicBuffers_[i] == b) dynamicBuffers_.erase(dynamicBuffers_.begin() + long(i));
    ReleaseStream(b);
  }
  glDeleteBuffers(1, &b->id);
  delete b;
}

// Fails on null, an existing lock or an offset past the end. Size 0 means to the end: size 100,
// offset 40 gives 60. The bound is checked by subtraction so offset+size cannot wrap.
void* GlGpuDevice::Lock(GpuVertexBuffer* bHandle, uint32_t offset, uint32_t size, uint32_t flags) {
  GlVertexBuffer* b = static_cast<GlVertexBuffer*>(bHandle);
  if (!b || b->locked || offset > b->size) return nullptr;
  if (size == 0) size = b->size - offset;
  if (size > b->size - offset) return nullptr;
  // A static buffer hands out its CPU copy; a streamed one goes through LockStream, which may wait
  // for the GPU.
  uint8_t* p = b->dynamic ? LockStream(b, offset, size, flags) : b->shadow.data() + offset;
  if (!p) return nullptr;
  b->locked = true;
  b->lockOffset = offset;
  b->lockSize = size;
  b->lockFlags = flags;
  return p;
}

// A streamed buffer is unmapped only if this lock mapped it; a persistent mapping stays.
GpuResult GlGpuDevice::Unlock(GpuVertexBuffer* bHandle) {
  GlVertexBuffer* b = static_cast<GlVertexBuffer*>(bHandle);
  if (!b || !b->locked) return kGpuErrInvalidCall;
  b->locked = false;
  if (b->dynamic) {
    if (b->mappedForLock) {
      glBindBuffer(GL_ARRAY_BUFFER, b->id);
      glUnmapBuffer(GL_ARRAY_BUFFER);
      b->mappedForLock = false;
      attributesValid_ = false;
    }
    return kGpuOk;
  }
  // A read-only lock changed nothing. Any other write makes the cached scans invalid and widens
  // the range still to be sent.
  if (b->lockFlags & kGpuLockReadOnly) return kGpuOk;
  b->opaqueScan.valid = b->quadScan.valid = b->texelScan.valid = false;
  uint32_t begin = b->lockOffset, end = b->lockOffset + b->lockSize;
  // After a discard the GL storage is replaced, and the dirty range becomes just the locked range.
  if (b->lockFlags & kGpuLockDiscard) {
    // The old contents are given up: fresh storage, nothing of it sent yet.
    glBindBuffer(GL_ARRAY_BUFFER, b->id);
    glBufferData(GL_ARRAY_BUFFER, b->size, nullptr, GL_STREAM_DRAW);
    b->dirtyBegin = begin;
    b->dirtyEnd = end;
  } else if (b->dirtyBegin == b->dirtyEnd) {
    b->dirtyBegin = begin;
    b->dirtyEnd = end;
  } else {
    if (begin < b->dirtyBegin) b->dirtyBegin = begin;
    if (end > b->dirtyEnd) b->dirtyEnd = end;
  }
  // A lock of the whole buffer gives it its contents (a buffer made once
  // and drawn from then on): they go to the device now, not at its first
  // draw.
  if (begin == 0 && end == b->size) {
    glBindBuffer(GL_ARRAY_BUFFER, b->id);
    SendRange(b, 0, b->size);
    attributesValid_ = false;
  }
  return kGpuOk;
}

// The buffer must already be bound to GL_ARRAY_BUFFER. Sends only the overlap of the request and
// the dirty range, then trims whichever end the upload touched.
void GlGpuDevice::SendRange(GlVertexBuffer* b, uint32_t begin, uint32_t end) {
  if (end > b->size) end = b->size;
  uint32_t from = begin > b->dirtyBegin ? begin : b->dirtyBegin;
  uint32_t to = end < b->dirtyEnd ? end : b->dirtyEnd;
  if (from >= to) return;
  glBufferSubData(GL_ARRAY_BUFFER, from, to - from, b->shadow.data() + from);
  // Example: dirty 0..192 and a draw needing 0..96 sends 0..96 and leaves 96..192. A request of
  // 64..128 sends that part, but neither end moves, so the range stays 0..192. An emptied range
  // resets to 0..0.
  if (from == b->dirtyBegin) b->dirtyBegin = to;
  else if (to == b->dirtyEnd) b->dirtyEnd = from;
  if (b->dirtyBegin >= b->dirtyEnd) b->dirtyBegin = b->dirtyEnd = 0;
}

GpuVertexDecl* GlGpuDevice::CreateVertexDeclaration(const GpuVertexElement* elements, int count) {
  // A null list or non-positive count gives null; the elements are copied, so the caller's array
  // need not outlive the call.
  if (!elements || count <= 0) return nullptr;
  GlVertexDecl* d = new GlVertexDecl;
  d->elements.assign(elements, elements + count);
  return d;
}

void GlGpuDevice::ReleaseVertexDeclaration(GpuVertexDecl* declHandle) {
  GlVertexDecl* decl = static_cast<GlVertexDecl*>(declHandle);
  // The current declaration is dropped if it is the one released.
  if (decl_ == decl) decl_ = nullptr;
  attributesValid_ = false;
  delete decl;
}

// A non-zero FVF replaces any declaration; FVF 0 keeps the declaration, which the attribute set-up
// and ElementAt prefer whenever one is set.
void GlGpuDevice::SetFVF(uint32_t fvf) {
  fvf_ = fvf;
  if (fvf) decl_ = nullptr;
}

void GlGpuDevice::SetStreamSource(uint32_t stream, GpuVertexBuffer* bHandle, uint32_t offset, uint32_t stride) {
  GlVertexBuffer* b = static_cast<GlVertexBuffer*>(bHandle);
  // Only stream 0 is kept; other streams are ignored.
  if (stream != 0) return;
  stream_ = b;
  streamOffset_ = offset;
  streamStride_ = stride;
}

GpuResult GlGpuDevice::DrawPrimitive(GpuPrimitive kind, uint32_t start, uint32_t count) {
  // No stream or a zero count is an invalid call, except on a lost device, where every draw
  // reports success and does nothing.
  if (!stream_ || count == 0 || lost_) return lost_ ? kGpuOk : kGpuErrInvalidCall;
  if (stream_->locked) return kGpuErrInvalidCall;
  glBindBuffer(GL_ARRAY_BUFFER, stream_->id);
  uint32_t offset = streamOffset_ + start * streamStride_;
  // The vertices as written, where the device can read them back.
  const uint64_t end = uint64_t(offset) + uint64_t(VertexCount(kind, count)) * streamStride_;
  if (stream_->dynamic) {
    // A streamed draw reads from the current slot, which begins at slot*size in GL storage.
    const uint32_t at = stream_->slot * stream_->size + offset;
    // A CPU view exists only with a persistent mapping and only when the vertices lie within one
    // slot.
    const uint8_t* written = stream_->mapped && end <= stream_->size ? stream_->mapped + at : nullptr;
    if (written && TryCopyDraw(kind, count, written, streamStride_)) return kGpuOk;
    const GpuResult r = Draw(kind, count, stream_->id, at, streamStride_, written);
    // The slot is marked with this frame so a later discard lock that comes round to it waits for
    // this frame's fence.
    stream_->drawnSinceFence = true;
    stream_->slotFrame[stream_->slot] = frame_;
    streamDrawn_ = true;
    return r;
  }
  const uint8_t* written = end <= stream_->size ? stream_->shadow.data() + offset : nullptr;
  if (written && TryCopyDraw(kind, count, written, streamStride_)) return kGpuOk;
  // The needed part of the dirty range is uploaded just before drawing. The buffer is passed on as
  // held, so scans of its contents are cached on it.
  SendRange(stream_, offset, offset + VertexCount(kind, count) * streamStride_);
  return Draw(kind, count, stream_->id, offset, streamStride_, written, written ? stream_ : nullptr);
}

// A null pointer, zero count or zero stride is invalid. Vertices are re-uploaded into the shared
// buffer each time, and no scan is cached since no buffer holds them.
GpuResult GlGpuDevice::DrawPrimitiveUP(GpuPrimitive kind, uint32_t count, const void* data, uint32_t stride) {
  if (!data || count == 0 || stride == 0) return kGpuErrInvalidCall;
  if (lost_) return kGpuOk;
  if (TryCopyDraw(kind, count, static_cast<const uint8_t*>(data), stride)) return kGpuOk;
  glBindBuffer(GL_ARRAY_BUFFER, upBuffer_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(VertexCount(kind, count)) * stride, data, GL_STREAM_DRAW);
  // A later stream-source draw rebinds its own buffer.
  attributesValid_ = false;
  return Draw(kind, count, upBuffer_, 0, stride, static_cast<const uint8_t*>(data));
}

// Skips all work when the declaration, FVF, buffer, offset, stride and program kind match the last
// set-up. Otherwise attributes 0 to 3 are disabled and only those the format names are enabled
// again.
void GlGpuDevice::SetupAttributes(GLuint buffer, uint32_t baseOffset, uint32_t stride) {
  const AttributeSetup want{decl_, decl_ ? 0u : fvf_, buffer, baseOffset, stride, program_ != nullptr};
  if (attributesValid_ && want == attributes_) return;
  attributes_ = want;
  attributesValid_ = true;
  for (int a = 0; a < 4; ++a) glDisableVertexAttribArray(a);
  auto Pointer = [&](int attr, int size, GLenum type, bool normalised, uint32_t offset) {
    glEnableVertexAttribArray(attr);
    glVertexAttribPointer(attr, size, type, normalised ? GL_TRUE : GL_FALSE, GLsizei(stride),
                          reinterpret_cast<const void*>(uintptr_t(baseOffset + offset)));
  };
  preTransformed_ = false;
  // A game's program reads its colour as red, green, blue, alpha; the
  // built-in one swizzles the bytes itself.
  const GLint colourSize = program_ ? GL_BGRA : 4;
  if (decl_) {
    for (const GpuVertexElement& e : decl_->elements) {
      // Any usage other than position, normal or colour is fed to the texture-coordinate
      // attribute; elements with a usage index other than 0 are skipped.
      int attr = e.usage == kGpuUsagePosition ? kAttrPosition : e.usage == kGpuUsageNormal ? kAttrNormal
                 : e.usage == kGpuUsageColor ? kAttrColour : kAttrTexCoord;
      if (e.usageIndex != 0) continue;
      switch (e.type) {
        case kGpuDeclFloat1: Pointer(attr, 1, GL_FLOAT, false, e.offset); break;
        case kGpuDeclFloat2: Pointer(attr, 2, GL_FLOAT, false, e.offset); break;
        case kGpuDeclFloat3: Pointer(attr, 3, GL_FLOAT, false, e.offset); break;
        case kGpuDeclFloat4: Pointer(attr, 4, GL_FLOAT, false, e.offset); break;
        case kGpuDeclColor: Pointer(attr, colourSize, GL_UNSIGNED_BYTE, true, e.offset); break;
        case kGpuDeclUByte4: Pointer(attr, 4, GL_UNSIGNED_BYTE, false, e.offset); break;
      }
    }
    return;
  }
  uint32_t offset = 0;
  // Compared as a whole mask and tested before XyzRhw and Xyz; only the RHW form marks the
  // vertices as pre-transformed.
  if ((fvf_ & kGpuFvfXyzw) == kGpuFvfXyzw) {
    Pointer(kAttrPosition, 4, GL_FLOAT, false, 0);
    offset = 16;
  } else if (fvf_ & kGpuFvfXyzRhw) {
    Pointer(kAttrPosition, 4, GL_FLOAT, false, 0);
    offset = 16;
    preTransformed_ = true;
  } else if (fvf_ & kGpuFvfXyz) {
    Pointer(kAttrPosition, 3, GL_FLOAT, false, 0);
    offset = 12;
  }
  // FVF parts follow each other in a fixed order: Xyz|Diffuse|Tex1 puts position at 0, colour at
  // 12 and texture coordinates at 16, a 24-byte vertex.
  if (fvf_ & kGpuFvfNormal) { Pointer(kAttrNormal, 3, GL_FLOAT, false, offset); offset += 12; }
  if (fvf_ & kGpuFvfDiffuse) { Pointer(kAttrColour, colourSize, GL_UNSIGNED_BYTE, true, offset); offset += 4; }
  if (fvf_ & kGpuFvfTex1) { Pointer(kAttrTexCoord, 2, GL_FLOAT, false, offset); offset += 8; }
}

GpuResult GlGpuDevice::Draw(GpuPrimitive kind, uint32_t primitives, GLuint buffer, uint32_t byteOffset, uint32_t stride,
                            const uint8_t* written, GlVertexBuffer* held) {
  // Kinds outside point list to triangle fan are invalid. Stale targets are settled first, a
  // pending clear is applied only when drawing to the back buffer, and depth writes are noted
  // before drawing.
  if (kind < kGpuPointList || kind > kGpuTriangleFan) return kGpuErrInvalidCall;
  SettleStaleForDraw();
  if (!target_) ApplyPendingClear();
  NoteDepthWrites();
  // When blending is on but its factors keep an opaque source, and the draw is found opaque, GL
  // blending is turned off for this draw and counted.
  const bool unblended = rs_[kGpuRsAlphaBlendEnable] && BlendKeepsOpaqueSource() &&
                         DrawIsOpaque(kind, written, VertexCount(kind, primitives), stride, held, byteOffset);
  if (unblended) ++unblendedDraws_;
  SetGlBlend(rs_[kGpuRsAlphaBlendEnable] && !unblended);
  // The attributes stay at the buffer's start (or the part of a vertex
  // the offset leaves over) and the draw names its first vertex, so a
  // stream moving on through its storage re-sets no attribute.
  const uint32_t first = stride ? byteOffset / stride : 0;
  SetupAttributes(buffer, byteOffset - first * stride, stride);
  if (program_) {
    UseProgram(program_->id);
    // A zero-sized viewport counts as 1 so the shift never divides by zero; the uniform is sent
    // only when the size changes.
    const float vw = float(viewport_.width > 0 ? viewport_.width : 1);
    const float vh = float(viewport_.height > 0 ? viewport_.height : 1);
    if (program_->shiftWidth != vw || program_->shiftHeight != vh) {
      program_->shiftWidth = vw;
      program_->shiftHeight = vh;
      glUniform2f(program_->pixelShift, 1.0f / vw, 1.0f / vh);
    }
  } else {
    // The built-in program comes from the current state's key; if none can be built the draw
    // fails.
    Program* p = ProgramFor(CurrentKey());
    if (!p) return kGpuErrNotAvailable;
    UploadUniforms(*p);
  }
  // A triangle list whose triangles pair into quads goes through the shared index list.
  if (kind == kGpuTriangleList && IsQuadListKept(written, primitives, stride, held, byteOffset)) {
    DrawInPieces(kind, primitives * 3, true, first);
    return kGpuOk;
  }
  DrawInPieces(kind, VertexCount(kind, primitives), false, first);
  return kGpuOk;
}

// Plain draws use glDrawArrays from the first vertex. Quad draws use the index buffer held in the
// vertex array, one index per listed vertex.
void GlGpuDevice::DrawInPieces(GpuPrimitive kind, uint32_t vertices, bool quadIndices, uint32_t first) {
  const GLenum mode = GlPrimitive(kind);
  if (!quadIndices) {
    glDrawArrays(mode, GLint(first), GLsizei(vertices));
    return;
  }
  // The shared index list reaches kIndexedQuads quads; past it the same
  // indices serve again from a later base vertex. No flush between pieces:
  // on a renderer that bins a whole scene, each flush would end it.
  const uint32_t piece = kIndexedQuads * 6;
  for (uint32_t at = 0; at < vertices; at += piece) {
    // Example: vertices twelve past one piece give two calls, the second of twelve indices with
    // its base vertex moved on by one piece.
    const uint32_t n = vertices - at < piece ? vertices - at : piece;
    glDrawElementsBaseVertex(mode, GLsizei(n), GL_UNSIGNED_SHORT, nullptr, GLint(first + at));
  }
}

// Without a held buffer or CPU data the list is checked each time. Otherwise the answer is cached
// on the buffer for this offset, stride and vertex count, until Unlock marks the scans invalid.
bool GlGpuDevice::IsQuadListKept(const uint8_t* v, uint32_t primitives, uint32_t stride, GlVertexBuffer* held,
                                 uint32_t offset) {
  if (!held || !v) return IsQuadList(v, primitives, stride);
  GlVertexBuffer::Scan& s = held->quadScan;
  const uint32_t vertices = primitives * 3;
  if (!(s.valid && s.offset == offset && s.stride == stride && s.vertices == vertices)) {
    s.valid = true;
    s.offset = offset;
    s.stride = stride;
    s.vertices = vertices;
    s.result = IsQuadList(v, primitives, stride);
  }
  return s.result;
}

// Needs an even count of at least four triangles that fits the index list. Each six-vertex group
// must repeat vertex 2 as vertex 3 and vertex 0 as vertex 5, byte for byte: triangles (a,b,c) and
// (c,d,a).
bool GlGpuDevice::IsQuadList(const uint8_t* v, uint32_t primitives, uint32_t stride) {
  if (!v || primitives < 4 || primitives % 2 != 0 || primitives / 2 > kIndexedQuads) return false;
  for (uint32_t q = 0; q < primitives / 2; ++q, v += size_t(stride) * 6) {
    if (std::memcmp(v + size_t(stride) * 2, v + size_t(stride) * 3, stride) != 0 ||
        std::memcmp(v, v + size_t(stride) * 5, stride) != 0)
      return false;
  }
  return true;
}

// Quad q uses vertices q*6 + {0,1,2,2,4,0}. Since vertex 3 equals 2 and 5 equals 0, these are the
// same two triangles. Indices are 16-bit, so q*6+4 must fit that range for every quad.
void GlGpuDevice::MakeQuadIndices() {
  std::vector<uint16_t> indices(size_t(kIndexedQuads) * 6);
  static const uint16_t kPattern[6] = {0, 1, 2, 2, 4, 0};
  for (uint32_t q = 0; q < kIndexedQuads; ++q)
    for (int k = 0; k < 6; ++k) indices[size_t(q) * 6 + size_t(k)] = uint16_t(q * 6 + kPattern[k]);
  glGenBuffers(1, &quadIndices_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(),
               GL_STATIC_DRAW);
}

// Recognises a two-triangle, untinted, point-sampled copy of a same-sized render-target texture
// over the whole target. It carries this out as a storage exchange or a blit. Any state that would
// change the pixels refuses the shortcut.
bool GlGpuDevice::TryCopyDraw(GpuPrimitive kind, uint32_t primitives, const uint8_t* data, uint32_t stride) {
  constexpr uint32_t kFormat = kGpuFvfXyz | kGpuFvfDiffuse | kGpuFvfTex1;
  if (!data || program_ || decl_ || fvf_ != kFormat || stride != 24 || primitives != 2) return false;
  if (kind != kGpuTriangleList && kind != kGpuTriangleStrip) return false;
  GlTexture* source = stages_[0];
  const int tw = target_ ? target_->width : params_.backBufferWidth;
  const int th = target_ ? target_->height : params_.backBufferHeight;
  if (!source || !source->fbo || source == target_ || source->locked || source->width != tw || source->height != th)
    return false;
  if (viewport_.x != 0 || viewport_.y != 0 || viewport_.width != tw || viewport_.height != th) return false;
  if (rs_[kGpuRsAlphaBlendEnable] || rs_[kGpuRsAlphaTestEnable] || rs_[kGpuRsFogEnable] || rs_[kGpuRsStencilEnable] ||
      rs_[kGpuRsLighting] || (rs_[kGpuRsColorWriteEnable] & 0xF) != 0xF || rs_[kGpuRsCullMode] != kGpuCullNone ||
      rs_[kGpuRsFillMode] != kGpuFillSolid || depthTest_)
    return false;
  const auto copies = [](GpuStageOp op) { return op == kGpuOpModulate || op == kGpuOpSelectTexture; };
  if (!copies(colourOp_) || !copies(alphaOp_)) return false;
  if (sampler_[0][kGpuSampMagFilter] != kGpuFilterPoint || sampler_[0][kGpuSampMinFilter] != kGpuFilterPoint)
    return false;
  const int n = kind == kGpuTriangleList ? 6 : 4;
  int corner[6];
  for (int i = 0; i < n; ++i) {
    const uint8_t* v = data + size_t(i) * stride;
    float in[4] = {0, 0, 0, 1}, uv[2];
    uint32_t colour;
    std::memcpy(in, v, 12);
    std::memcpy(&colour, v + 12, 4);
    std::memcpy(uv, v + 16, 8);
    if (colour != 0xFFFFFFFFu) return false;
    float clip[4];
    // Each corner goes through world, view and projection, with the arrays taking turns as input
    // and output.
    Transform(in, transforms_[kGpuTransformWorld], clip);
    Transform(clip, transforms_[kGpuTransformView], in);
    Transform(in, transforms_[kGpuTransformProjection], clip);
    // A corner behind the eye or outside the depth range 0..w is refused.
    if (!(clip[3] > 0.0f) || clip[2] < 0.0f || clip[2] > clip[3]) return false;
    // Where the pipeline puts the corner, in pixels from the top left.
    const float x = (clip[0] / clip[3] + 1.0f) * 0.5f * float(tw) + 0.5f;
    const float y = (1.0f - clip[1] / clip[3]) * 0.5f * float(th) + 0.5f;
    const bool right = std::fabs(x - float(tw)) < 1e-3f, bottom = std::fabs(y - float(th)) < 1e-3f;
    if ((!right && std::fabs(x) >= 1e-3f) || (!bottom && std::fabs(y) >= 1e-3f)) return false;
    // Texture coordinates must be 0 at left and top and 1 at right and bottom, matching the
    // corner.
    if (std::fabs(uv[0] - (right ? 1.0f : 0.0f)) >= 1e-6f || std::fabs(uv[1] - (bottom ? 1.0f : 0.0f)) >= 1e-6f)
      return false;
    // Corner codes are 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    corner[i] = int(right) | int(bottom) << 1;
  }
  // Two triangles of three corners each, leaving out opposite corners:
  // together they cover the rectangle.
  int missing[2];
  for (int t = 0; t < 2; ++t) {
    // A strip's triangles are corners 0..2 and 1..3. The four codes sum to 6, so 6 minus a
    // triangle's sum is the corner it leaves out.
    const int* c = kind == kGpuTriangleList ? corner + 3 * t : corner + t;
    if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) return false;
    missing[t] = 6 - c[0] - c[1] - c[2];
  }
  // Opposite corners differ in both bits, so their XOR is 3 (0 with 3, 1 with 2).
  if ((missing[0] ^ missing[1]) != 3) return false;
  RestoreStale();  // the back buffer or the source may hold another target's image
  // When ExchangeWithBackBuffer succeeds, the draw is done without copying.
  if (ExchangeWithBackBuffer(source)) return true;
  if (!target_) ApplyPendingClear();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, source->fbo);
  // The copy goes into the current target, else the window or the back buffer. It is flipped
  // vertically only when OnWindow says so.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target_ ? target_->fbo : onWindow_ ? 0 : backFbo_);
  if (OnWindow()) glBlitFramebuffer(0, 0, tw, th, 0, th, tw, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  else glBlitFramebuffer(0, 0, tw, th, 0, 0, tw, th, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  BindTargetFramebuffer();
  return true;
}

bool GlGpuDevice::DrawIsOpaque(GpuPrimitive kind, const uint8_t* written, uint32_t vertices, uint32_t stride,
                               GlVertexBuffer* held, uint32_t offset) const {
  // A game program or lit, untransformed vertices give colours that cannot be judged from vertex
  // data, so such draws are never taken as opaque.
  if (program_ || (rs_[kGpuRsLighting] && !preTransformed_)) return false;
  const GlTexture* texture = stages_[0];
  // The texture's alpha counts unless the alpha op selects the diffuse colour; the vertex alpha
  // counts unless it selects the texture.
  const bool readsTexture = texture && alphaOp_ != kGpuOpSelectDiffuse;
  const bool readsColour = alphaOp_ != kGpuOpSelectTexture;
  // A partly opaque page is looked at texel by texel only once the colours
  // have passed: a translucent draw is then turned away cheaply.
  const bool readsPart = readsTexture && !texture->opaque;
  // Without a clear mask a partly opaque texture cannot be checked and counts as translucent.
  if (readsPart && texture->clearMask.empty()) return false;
  if (readsColour && !VertexColoursOpaque(written, vertices, stride, held, offset)) return false;
  if (!readsPart) return true;
  // Nearest sampling reads the texel a coordinate falls in; linear also its
  // neighbours.
  const bool linear = sampler_[0][kGpuSampMagFilter] != kGpuFilterPoint ||
                      sampler_[0][kGpuSampMinFilter] != kGpuFilterPoint;
  // The texel answer is cached on the held buffer; the key includes the texture's upload stamp, so
  // new texels force a fresh check.
  if (!held || !written) return TexelsReadOpaque(*texture, kind, written, vertices, stride, linear);
  GlVertexBuffer::Scan& s = held->texelScan;
  if (!(s.valid && s.offset == offset && s.stride == stride && s.vertices == vertices &&
        s.uploadStamp == texture->uploadStamp && s.kind == int(kind) && s.linear == linear)) {
    s.valid = true;
    s.offset = offset;
    s.stride = stride;
    s.vertices = vertices;
    s.uploadStamp = texture->uploadStamp;
    s.kind = int(kind);
    s.linear = linear;
    s.result = TexelsReadOpaque(*texture, kind, written, vertices, stride, linear);
  }
  return s.result;
}

// ElementAt gives -1 when vertices carry no colour, which counts as opaque white. It gives -2 for
// a colour of another type, which counts as not opaque. The colour must fit inside a vertex.
bool GlGpuDevice::VertexColoursOpaque(const uint8_t* written, uint32_t vertices, uint32_t stride,
                                      GlVertexBuffer* held, uint32_t offset) const {
  // A vertex without a colour is white.
  const int colourAt = ElementAt(kGpuUsageColor, kGpuDeclColor);
  if (colourAt == -1) return true;
  if (colourAt < 0) return false;
  if (!written || uint32_t(colourAt) + 4 > stride) return false;
  // With a held buffer the answer is cached for this offset, stride, vertex count and colour
  // position.
  if (held) {
    GlVertexBuffer::Scan& s = held->opaqueScan;
    if (!(s.valid && s.offset == offset && s.stride == stride && s.vertices == vertices && s.colourAt == colourAt)) {
      s.valid = true;
      s.offset = offset;
      s.stride = stride;
      s.vertices = vertices;
      s.colourAt = colourAt;
      s.result = ColoursOpaque(written, vertices, stride, colourAt);
    }
    return s.result;
  }
  return ColoursOpaque(written, vertices, stride, colourAt);
}

// Needs float2 texture coordinates inside each vertex, and any coordinate outside 0..1 fails,
// since those would sample by wrap or clamp.
bool GlGpuDevice::TexelsReadOpaque(const GlTexture& texture, GpuPrimitive kind, const uint8_t* written,
                                   uint32_t vertices, uint32_t stride, bool linear) const {
  const int uvAt = ElementAt(kGpuUsageTexCoord, kGpuDeclFloat2);
  if (uvAt < 0 || !written || uint32_t(uvAt) + 8 > stride || vertices == 0) return false;
  // Linear filtering reaches half a texel further. Nearest sampling gets a
  // little slack the other way, which keeps a coordinate on a texel edge,
  // as rounded in floats, from counting the texel beyond it.
  const float widen = linear ? 0.5f : -1.0f / 512.0f;
  const float w = float(texture.width), h = float(texture.height);
  // Triangles of a list one by one (a quad's two share a rectangle, asked
  // once); any other primitive as one rectangle round all its vertices.
  const uint32_t group = kind == kGpuTriangleList ? 3 : vertices;
  int last[4] = {-1, -1, -1, -1};
  for (uint32_t first = 0; first < vertices; first += group) {
    const uint32_t end = first + group < vertices ? first + group : vertices;
    // Starting bounds of 2 and -1 lie outside 0..1, so the first vertex sets all four.
    float u0 = 2.0f, v0 = 2.0f, u1 = -1.0f, v1 = -1.0f;
    for (uint32_t i = first; i < end; ++i) {
      float uv[2];
      std::memcpy(uv, written + size_t(i) * stride + size_t(uvAt), sizeof uv);
      if (!(uv[0] >= 0.0f && uv[0] <= 1.0f && uv[1] >= 0.0f && uv[1] <= 1.0f)) return false;
      u0 = std::min(u0, uv[0]);
      u1 = std::max(u1, uv[0]);
      v0 = std::min(v0, uv[1]);
      v1 = std::max(v1, uv[1]);
    }
    // Example: width 256, u from 0.25 to 0.5. Nearest gives floor(64.002)=64 to ceil(127.998)=128,
    // texels 64..127. Linear gives 63 to 129, texels 63..128.
    const int rect[4] = {std::max(0, int(std::floor(u0 * w - widen))), std::max(0, int(std::floor(v0 * h - widen))),
                         std::min(texture.width, int(std::ceil(u1 * w + widen))),
                         std::min(texture.height, int(std::ceil(v1 * h + widen)))};
    // A rectangle equal to the last one checked is skipped, as for a quad's second triangle.
    if (std::equal(rect, rect + 4, last)) continue;
    if (!MaskRectClear(texture, rect[0], rect[1], rect[2], rect[3])) return false;
    std::copy(rect, rect + 4, last);
  }
  return true;
}

// The rectangle is half-open. Each mask row holds maskWords 64-bit words, with texel x at bit x&63
// of word x>>6; a set bit marks a texel that is not opaque.
bool GlGpuDevice::MaskRectClear(const GlTexture& texture, int x0, int y0, int x1, int y1) {
  if (x1 <= x0 || y1 <= y0) return true;  // a line of no width samples nothing
  // Example: x0=60, x1=70 keeps bits 60..63 of word 0 and bits 0..5 of word 1 (all ones shifted
  // right by 58).
  const int firstWord = x0 >> 6, lastWord = (x1 - 1) >> 6;
  const uint64_t firstBits = ~uint64_t(0) << (x0 & 63);
  const uint64_t lastBits = ~uint64_t(0) >> (63 - ((x1 - 1) & 63));
  for (int y = y0; y < y1; ++y) {
    const uint64_t* row = texture.clearMask.data() + size_t(y) * size_t(texture.maskWords);
    for (int k = firstWord; k <= lastWord; ++k) {
      uint64_t bits = row[k];
      if (k == firstWord) bits &= firstBits;
      if (k == lastWord) bits &= lastBits;
      if (bits) return false;
    }
  }
  return true;
}

// Gives the byte offset of a usage-0 element in the vertex, -1 if absent, or -2 if a declaration
// has it with another type. In a declaration the last match wins.
int GlGpuDevice::ElementAt(GpuDeclUsage usage, GpuDeclType type) const {
  if (decl_) {
    int at = -1;
    for (const GpuVertexElement& e : decl_->elements) {
      if (e.usage != usage || e.usageIndex != 0) continue;
      if (e.type != type) return -2;
      at = int(e.offset);
    }
    return at;
  }
  // From an FVF only colour and texture coordinates are found; any other usage reports absent.
  const bool has = usage == kGpuUsageColor      ? (fvf_ & kGpuFvfDiffuse) != 0
                   : usage == kGpuUsageTexCoord ? (fvf_ & kGpuFvfTex1) != 0
                                                : false;
  if (!has) return -1;
  int at = ((fvf_ & kGpuFvfXyzw) == kGpuFvfXyzw || (fvf_ & kGpuFvfXyzRhw)) ? 16 : (fvf_ & kGpuFvfXyz) ? 12 : 0;
  if (fvf_ & kGpuFvfNormal) at += 12;
  // Offsets follow SetupAttributes: Xyz|Normal|Diffuse|Tex1 puts texture coordinates at 12+12+4 =
  // 28.
  if (usage == kGpuUsageTexCoord && (fvf_ & kGpuFvfDiffuse)) at += 4;
  return at;
}

// Every vertex's alpha byte must be 255; the caller has checked that the colour fits in the
// stride.
bool GlGpuDevice::ColoursOpaque(const uint8_t* written, uint32_t vertices, uint32_t stride, int colourAt) {
  for (uint32_t i = 0; i < vertices; ++i)
    if (written[size_t(i) * stride + size_t(colourAt) + 3] != 0xFF) return false;  // 0xAARRGGBB in memory order
  return true;
}

// Multiplies a row vector by a row-major matrix: out[c] = sum of in[r]*m[4r+c]. Input and output
// must be different arrays.
void GlGpuDevice::Transform(const float in[4], const float m[16], float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c] + in[3] * m[12 + c];
}

// A writing discard moves to the next slot (with 3 slots, slot 2 goes to 0). It waits until the
// frame that last drew from that slot has passed on the GPU, then marks the slot unused.
uint8_t* GlGpuDevice::LockStream(GlVertexBuffer* b, uint32_t offset, uint32_t size, uint32_t flags) {
  const bool readOnly = (flags & kGpuLockReadOnly) != 0;
  if ((flags & kGpuLockDiscard) && !readOnly) {
    b->slot = (b->slot + 1) % b->slots;
    WaitForFrame(b->slotFrame[b->slot]);
    b->slotFrame[b->slot] = 0;
  } else if (!(flags & kGpuLockNoOverwrite) && b->drawnSinceFence) {
    glFinish();
    ++sceneBreaks_;
    b->drawnSinceFence = false;
  }
  const uint32_t at = b->slot * b->size + offset;
  // With a persistent mapping the pointer is returned at once; Unlock then has nothing to unmap.
  if (b->mapped) return b->mapped + at;
  glBindBuffer(GL_ARRAY_BUFFER, b->id);
  attributesValid_ = false;
  // Without it only the locked range is mapped. The waits above already ordered the access, so
  // writes are unsynchronized, and a discard also invalidates the range.
  const GLbitfield access = readOnly ? GL_MAP_READ_BIT
                                     : GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                           ((flags & kGpuLockDiscard) ? GL_MAP_INVALIDATE_RANGE_BIT : 0);
  void* p = glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(at), GLsizeiptr(size), access);
  b->mappedForLock = p != nullptr;
  return static_cast<uint8_t*>(p);
}

// Frame 0 means never drawn, and frames up to doneFrame_ are known to be done.
void GlGpuDevice::WaitForFrame(uint64_t frame) {
  if (frame == 0 || frame <= doneFrame_) return;
  if (frame >= frame_) {
    // The stream went round within one frame: its storage is too small for
    // the frame, and what was drawn so far must be finished here.
    GLsync now = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    ++sceneBreaks_;
    // Waits in one-second steps until the fence passes.
    while (glClientWaitSync(now, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1000000000)) == GL_TIMEOUT_EXPIRED) {
    }
    glDeleteSync(now);
    // Fences pass in order: every older one has passed too.
    for (FrameFence& f : frameFences_) glDeleteSync(f.sync);
    frameFences_.clear();
    // All drawing so far has passed, so every frame before the current one is done.
    doneFrame_ = frame_ - 1;
    return;
  }
  // Fences of older frames are dropped without waiting, since passing a later one implies them.
  // The first fence at or after the frame is waited on; it may be a later frame if that frame drew
  // no stream.
  size_t k = 0;
  while (k < frameFences_.size() && frameFences_[k].frame < frame) glDeleteSync(frameFences_[k++].sync);
  if (k < frameFences_.size()) {
    while (glClientWaitSync(frameFences_[k].sync, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1000000000)) ==
           GL_TIMEOUT_EXPIRED) {
    }
    doneFrame_ = frameFences_[k].frame;
    glDeleteSync(frameFences_[k++].sync);
  }
  frameFences_.erase(frameFences_.begin(), frameFences_.begin() + long(k));
}

// Called once per present. A fence is added only if a stream drew this frame, tagged with the
// frame number; every stream's drawnSinceFence flag is then cleared.
void GlGpuDevice::FenceFrame() {
  if (streamDrawn_) {
    frameFences_.push_back({glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), frame_});
    ++sceneBreaks_;
    streamDrawn_ = false;
    for (GlVertexBuffer* b : dynamicBuffers_) b->drawnSinceFence = false;
  }
  // Fences already passed are let go, so that a stream that never comes
  // round keeps no fences.
  while (!frameFences_.empty() && glClientWaitSync(frameFences_.front().sync, 0, 0) != GL_TIMEOUT_EXPIRED) {
    doneFrame_ = frameFences_.front().frame;
    glDeleteSync(frameFences_.front().sync);
    frameFences_.erase(frameFences_.begin());
  }
  ++frame_;
}

// Unmaps a persistent mapping and forgets the pointer; the GL buffer itself is left for the caller
// to delete.
void GlGpuDevice::ReleaseStream(GlVertexBuffer* b) {
  if (b->mapped) {
    glBindBuffer(GL_ARRAY_BUFFER, b->id);
    glUnmapBuffer(GL_ARRAY_BUFFER);
    b->mapped = nullptr;
  }
}

}  // namespace os::gl
