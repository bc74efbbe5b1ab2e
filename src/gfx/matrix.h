// The device transforms and the engine's 4x4 matrix functions. A matrix is
// 16 floats row after row; points are row vectors multiplied on the left, so
// the translation sits in elements 12..14 and A x B applies A first. Views
// are left-handed and projections map depth to 0..1.
#pragma once

enum MatrixKind : int {
  kMatrixView = 0,
  kMatrixProjection = 1,
  kMatrixWorld = 2,
  kMatrixWorldView = 3,
  kMatrixWorldViewProjection = 4,
  kMatrixKindCount = 5
};

extern float g_Matrices[kMatrixKindCount][16];
extern bool g_2DCulling;       // true: sprite drawers skip their view test
extern bool g_PixelOffset;     // shift projections by half a pixel
extern float g_PrimitiveOffsetX, g_PrimitiveOffsetY;

void Matrix_Get(int kind, float out[16]);
void Matrix_Set(int kind, const float m[16]);

void Matrix_Identity(float out[16]);
void Matrix_Multiply(float out[16], const float a[16], const float b[16]);
void Matrix_BuildRotationX(float out[16], float degrees);
void Matrix_BuildRotationY(float out[16], float degrees);
void Matrix_BuildRotationZ(float out[16], float degrees);
void Matrix_BuildRotationAxis(float out[16], float axis[3], float degrees);
void Matrix_BuildLookAt(float out[16], const float eye[3], const float target[3], const float up[3]);
void Matrix_BuildOrtho(float out[16], float width, float height, float znear, float zfar);
void Matrix_BuildPerspective(float out[16], float width, float height, float znear, float zfar);
void Matrix_BuildPerspectiveFOV(float out[16], float fov, float aspect, float znear, float zfar);
void Matrix_Build(float out[16], float x, float y, float z, float rx, float ry, float rz,
                  float sx, float sy, float sz);
bool Matrix_Invert(float m[16]);
// The point (x, y, z, 1) times m, divided by w when w is not 0.
void Matrix_TransformPoint(const float m[16], float x, float y, float z, float out[3]);
void Vector_Normalise(const float in[3], float out[3]);

void GR_SetViewLookAt(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto,
                      float xup, float yup, float zup);
void GR_SetProjectionExt(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto,
                         float xup, float yup, float zup, float angle, float aspect, float znear, float zfar);
void GR_SetProjectionOrtho(float x, float y, float w, float h, float angle);
void GR_SetProjectionPerspective(float x, float y, float w, float h, float angle);

void GR_WorldSetIdentity();
void GR_WorldSetTranslation(float x, float y, float z);
void GR_WorldSetScaling(float x, float y, float z);
void GR_WorldSetRotationX(float degrees);
void GR_WorldSetRotationY(float degrees);
void GR_WorldSetRotationZ(float degrees);
void GR_WorldSetRotationAxis(float xa, float ya, float za, float degrees);
void GR_WorldAddTranslation(float x, float y, float z);
void GR_WorldAddScaling(float x, float y, float z);
void GR_WorldAddRotationX(float degrees);
void GR_WorldAddRotationY(float degrees);
void GR_WorldAddRotationZ(float degrees);
void GR_WorldAddRotationAxis(float xa, float ya, float za, float degrees);

constexpr int kWorldStackSize = 51;
void GR_WorldStackClear();
bool GR_WorldStackEmpty();
bool GR_WorldStackPush();
bool GR_WorldStackPop();
bool GR_WorldStackTop();
bool GR_WorldStackDiscard();
void GR_WorldTransformVertex(float* x, float* y, float* z);
