#pragma once

// Base of the engine's own stereo effects working on interleaved float frames.
class CEffect
{
public:
    virtual ~CEffect() = default;
    virtual void edit() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void clear() = 0;
    // audio thread
    virtual void process(float (*frames)[2], int count, float unused) = 0;
    virtual void setparam(int code, int value) = 0;
};
