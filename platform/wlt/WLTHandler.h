#pragma once
// Stand-in for the administration core library's handler base: the root of
// the application's handler classes, created by name through the handler
// factory.
class WLTHandler {
public:
    virtual ~WLTHandler() = default;

protected:
    WLTHandler() = default;
    WLTHandler(const WLTHandler&) = default;
    WLTHandler& operator=(const WLTHandler&) = default;
};
