#pragma once

#include <jack/jack.h>

#include <atomic>

namespace corvane
{

/**
    The JACK client library's functions that the tuner's JACK device uses, looked
    up at run time as the framework does: the program starts on a machine without
    libjack (then there is no JACK device type), and pw-jack's library path puts
    PipeWire's libjack in place of the JACK server's.
*/
struct JackLibrary
{
    /** The loaded library, or nullptr when it is not installed (or lacks a function). */
    static const JackLibrary* get();

    /** A new client of the running server (none is started); nullptr when there is none. */
    jack_client_t* openClient (const char* name) const;
    void closeClient (jack_client_t* client) const;
    /** Clients this process opened and has not closed (a client whose server went
        away counts until it is closed): what the process holds of the servers. */
    int clientsOpen() const { return openClients.load(); }

    jack_client_t* (*clientOpen) (const char* name, jack_options_t options, jack_status_t* status, ...);
    int (*clientClose) (jack_client_t*);
    int (*activate) (jack_client_t*);
    int (*deactivate) (jack_client_t*);
    jack_nframes_t (*getBufferSize) (jack_client_t*);
    jack_nframes_t (*getSampleRate) (jack_client_t*);
    void (*onShutdown) (jack_client_t*, JackShutdownCallback, void*);
    void (*onInfoShutdown) (jack_client_t*, JackInfoShutdownCallback, void*);
    int (*setProcessCallback) (jack_client_t*, JackProcessCallback, void*);
    int (*setPortConnectCallback) (jack_client_t*, JackPortConnectCallback, void*);
    int (*setXrunCallback) (jack_client_t*, JackXRunCallback, void*);
    void (*setErrorFunction) (void (*) (const char*));
    jack_port_t* (*portRegister) (jack_client_t*, const char* name, const char* type, unsigned long flags, unsigned long bufferSize);
    void* (*portGetBuffer) (jack_port_t*, jack_nframes_t);
    const char* (*portName) (const jack_port_t*);
    int (*portConnected) (const jack_port_t*);
    void (*portGetLatencyRange) (jack_port_t*, jack_latency_callback_mode_t, jack_latency_range_t*);
    const char** (*getPorts) (jack_client_t*, const char* namePattern, const char* typePattern, unsigned long flags);
    int (*connect) (jack_client_t*, const char* source, const char* destination);
    void (*free) (void*);

private:
    mutable std::atomic<int> openClients { 0 };
};

} // namespace corvane
