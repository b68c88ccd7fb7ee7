// The interface of an effect's optional editor window. Nothing in this library
// attaches one; the base class owns and destroys an editor if an effect does.
#pragma once

#include <cstdint>

class EffectEditor {
   public:
    virtual ~EffectEditor() = default;
    // Writes the editor's rectangle where `rect` says; answers nonzero on success.
    virtual std::int32_t getRect(void* rect) = 0;
    // Opens the editor in the host's window `window`; answers nonzero on success.
    virtual std::int32_t open(void* window) = 0;
    virtual void close() = 0;
    virtual void idle() = 0;
};
