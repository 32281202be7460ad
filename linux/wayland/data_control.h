// The data-control protocols (ext-data-control-v1, or the older
// zwlr_data_control_manager_v1, which has the same shape) behind one small
// interface: the seat's selection as offers, and sources of our own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morunata {

class WaylandConnection;

// What another program put on the clipboard.
class DataOffer {
public:
    virtual ~DataOffer() = default;
    const std::vector<std::string>& MimeTypes() const { return FMimeTypes; }
    bool Offers(const std::string& mimeType) const;
    // Asks the owner to write the data of one type into fd (which the
    // caller still owns and closes).
    virtual void Receive(const std::string& mimeType, int fd) = 0;

    std::vector<std::string> FMimeTypes;
};

// Our own offer. onSend(mimeType, fd) hands over fd, which the callee closes;
// onCancelled tells that the compositor dropped the source (someone else owns
// the selection now).
class DataSource {
public:
    virtual ~DataSource() = default;
};

struct DataSourceCallbacks {
    std::function<void(const std::string& mimeType, int fd)> onSend;
    std::function<void()> onCancelled;
};

class DataControl {
public:
    virtual ~DataControl() = default;
    // The protocol in use, for messages.
    virtual const char* Name() const = 0;
    // Called for every new regular selection (not the primary one); the offer
    // is nullptr when the clipboard became empty.
    void SetSelectionHandler(std::function<void(std::shared_ptr<DataOffer>)> handler)
    {
        FOnSelection = std::move(handler);
    }
    virtual std::unique_ptr<DataSource> CreateSource(
        const std::vector<std::string>& mimeTypes, DataSourceCallbacks callbacks)
        = 0;
    // Makes the source the selection; nullptr clears it.
    virtual void SetSelection(DataSource* source) = 0;

protected:
    std::function<void(std::shared_ptr<DataOffer>)> FOnSelection;
};

// The data control of the connection's seat, over ext-data-control-v1 where
// offered, else zwlr_data_control_manager_v1; nullptr when neither is.
std::unique_ptr<DataControl> CreateDataControl(WaylandConnection& connection);

} // namespace morunata
