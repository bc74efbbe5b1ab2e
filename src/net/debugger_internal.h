// What the debugger's files share: the blocks its replies are built from,
// the request-reply commands beyond the status, the game structure and the
// watch evaluation.
#pragma once

#include <cstdint>
#include <string>

#include "buffers/buffer.h"
#include "net/debugger.h"

struct RValue;
class KWObjectBase;

// The words of every reply.
inline void W32(IBuffer* b, uint32_t v) { Buffer_WriteU32(b, v); }
inline void WS32(IBuffer* b, int32_t v) { Buffer_WriteS32(b, v); }
inline void W64(IBuffer* b, uint64_t v) { Buffer_WriteU64(b, v); }

void Debug_WriteString(IBuffer* b, const char* text);
void Debug_WriteValue(const RValue* value, IBuffer* b);
// A script object's properties: a count, then name and value pairs; only
// the count (0) unless the object exists and asked is set.
void Debug_WriteObject(IBuffer* b, KWObjectBase* object, bool asked);
// The console text block, which empties the buffered text.
void Debug_WriteOutputText(IBuffer* b);
// The console text not yet sent, emptied; false when none was ever buffered.
// Background threads (unpacking, saving) write console lines too, so the
// buffer is only touched under its lock.
bool Debug_TakeOutput(std::string* text);
// The pending error text, which is cleared.
void Debug_WritePendingMessage(IBuffer* b);
uint32_t Debug_MemoryInUse();
// Commands 7, 8, 10, 11, 12, 13, 17 and 18; false for any other.
bool Debug_ReadBlockCommand(int32_t command, IBuffer* b, DebugRequest& r);
void Debug_SendGameStructure(kwSocket* client, IBuffer* b);
void Debug_SendKWDebug(kwSocket* client, IBuffer* b);
// Forgets the arrays and objects sent in value streams (releasing the
// references that kept the arrays alive).
void Debug_ForgetSentAddresses();
// Command 10: every watch of the request bound, run and answered.
void Debug_EvaluateWatches(IBuffer* b, DebugRequest& r);
// Frees the watches' dummy instance.
void Debug_FreeEvaluationState();
