// ZafTestClient.h — a small Zaf client for tests, written from the message tables apart from the
// server's encoders: finds servers through the broker, connects, reads plain and compressed
// dictionaries, subscribes, receives data, exchanges application and big messages and follows
// dictionary changes. Blocking calls take a timeout and run an optional idle function while they
// wait (a test with the server in its own process polls the server there).
#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zaftest {

using Idle = std::function<void()>;

// A server as the broker lists it.
struct ServerEntry {
    uint32_t ip = 0;   // network order
    uint16_t port = 0; // TCP port of the server
    uint16_t nClients = 0, maxClients = 0;
    std::string user, host, app, desc, status;
    std::map<std::string, std::string> tags; // PID, VER, MAXFREQ, ...
};

// Asks the broker on 127.0.0.1:brokerPort for the announced servers; empty on time-out.
std::vector<ServerEntry> queryBroker(uint16_t brokerPort, int timeoutMs, const Idle &idle = {});

struct Quantity {
    std::string name, unit;
    int type = 0;         // transport type 0..9 (1 also for a double travelling as float)
    bool double4 = false; // a double variable travelling as float
    unsigned attr = 0;
    int nStates = 0, firstState = 0;
};

struct AppMsg {
    int channel = 0;
    uint32_t number = 0;
    std::vector<uint8_t> data;
};

// Byte layout helpers shared with the tests.
void put16(uint8_t *p, unsigned v);
void put32(uint8_t *p, uint32_t v);
uint16_t get16(const uint8_t *p);
uint32_t get32(const uint8_t *p);
std::vector<uint8_t> header(unsigned kind, uint32_t len); // a zeroed message with its header
// Size of a value of a transport type.
int transportSize(int type);

class Client {
public:
    explicit Client(Idle idle = {});
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // Connects and sends the connect message; true once the dictionary arrived.
    bool connect(uint32_t ipNet, uint16_t port, int version = 126, uint32_t chanMask = 0xFFFFFFFFu,
                 int timeoutMs = 5000);
    // Opens the TCP connection only (for tests of what the server does before a connect message).
    bool open(uint32_t ipNet, uint16_t port);
    bool sendConnect(int version, uint32_t chanMask);
    bool rejected() const { return rejected_; }
    bool closed() const { return fd_ < 0 || closed_; }
    const std::string &disconnectReason() const { return reason_; }

    const std::vector<Quantity> &dict() const { return dict_; }
    int index(const std::string &name) const;
    bool compressed() const { return compressed_; }
    bool serverLittleEndian() const { return little_; }
    int serverVersion() const { return serverVersion_; }
    uint32_t serverChannelMask() const { return serverMask_; }
    int dictChanges() const { return dictChanges_; }

    // Subscribes to the quantities (sorted as the protocol asks), waits for the confirmation and
    // sends the ready message. tags: extra "NAME=value" entries.
    bool subscribe(const std::vector<std::string> &names, int periodMs, const std::vector<std::string> &tags = {},
                   int backlog = 1, uint32_t firstSeq = 1, int timeoutMs = 5000);
    int grantedBacklog() const { return backlog_; }
    int restartId() const { return restartId_; }
    int dataPort() const { return dataPort_; }
    const std::vector<std::string> &subscription() const { return subsNames_; }
    int dataMsgSize() const { return dataSize_; }

    // Waits for the next data message; its values are then available.
    bool receiveData(int timeoutMs = 5000);
    uint32_t dataSeq() const { return dataSeq_; }
    int dataSocket() const { return udp_; } // for a reader on another thread after set-up
    const std::vector<uint8_t> &lastData() const { return data_; }
    std::vector<uint8_t> rawValue(const std::string &name) const; // in the server's byte order
    double value(const std::string &name) const;
    int offsetOf(const std::string &name) const;
    bool sendRepeat(const std::vector<uint32_t> &seqs);

    bool sendAppMsg(int channel, const void *data, size_t len);
    bool receiveAppMsg(AppMsg *out, int timeoutMs = 5000);
    bool waitBigConfig(int timeoutMs = 5000);
    uint16_t bigId() const { return bigId_; }
    uint32_t bigLimit() const { return bigLimit_; }
    bool sendBig(int channel, const std::vector<uint8_t> &data, uint16_t id);

    // Waits for a dictionary change, applies it and answers with a dict accept.
    bool waitDictChange(int timeoutMs = 5000);
    // Answers a dictionary change already applied (received while waiting for something else).
    bool acceptDictChange();
    // Waits until the server closes the connection (a disconnect or reject message, or EOF).
    bool waitClosed(int timeoutMs = 5000);
    int restartMessages() const { return restarts_; }

    bool sendRaw(const void *data, size_t len);
    void close();
    void reset(); // closes with a connection reset instead of an orderly close
    // Every command-channel message received, as it arrived.
    const std::vector<std::vector<uint8_t>> &received() const { return received_; }

private:
    Idle idle_;
    int fd_ = -1, udp_ = -1;
    bool closed_ = false, rejected_ = false;
    std::string reason_;
    std::vector<uint8_t> in_;
    std::vector<Quantity> dict_;
    bool compressed_ = false, little_ = true;
    int serverVersion_ = 0;
    uint32_t serverMask_ = 0;
    int dictChanges_ = 0;
    bool haveDict_ = false, confirmed_ = false, bigConfig_ = false;
    int backlog_ = 0, restartId_ = -1, dataPort_ = 0;
    std::vector<std::string> subsNames_;
    std::map<std::string, int> offsets_;
    int dataSize_ = 0;
    std::vector<uint8_t> data_;
    uint32_t dataSeq_ = 0;
    bool haveData_ = false;
    uint32_t appCounter_ = 0;
    std::deque<AppMsg> appMsgs_;
    uint16_t bigId_ = 0;
    uint32_t bigLimit_ = 0;
    int restarts_ = 0;
    uint8_t subsNo_ = 0;
    std::vector<std::vector<uint8_t>> received_;

    bool pump(int timeoutMs, const std::function<bool()> &done);
    void readTcp();
    void readUdp();
    void dispatch(const uint8_t *msg, uint32_t len);
    bool decodeFull(const uint8_t *msg, uint32_t len);
    bool decodeDelta(const uint8_t *msg, uint32_t len);
    bool decodeStream(const uint8_t *stream, uint32_t size, uint32_t count, bool delta);
    bool decodeFirstStates(const uint8_t *msg, uint32_t pos, uint32_t len);
    void closeDict();
    bool writeAll(const void *data, size_t len);
};

} // namespace zaftest
