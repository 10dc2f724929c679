#pragma once
// The boxes of this library ask through ui::showMessage like every other message, so that tests
// can answer them. What a box needs beyond the common request travels here, on the side: during
// the call the presenter finds the record (or the prepared box) and writes the agreement tick back.
namespace controls {

struct TMessage2InfoRec;
class TMessageBox;

struct MessageExchange {
    TMessage2InfoRec* message2 = nullptr;  // ShowMessageBox2: the record as shown (catalogue applied)
    TMessageBox* messageBox = nullptr;     // TMessageBox::exec: the prepared box itself
};

// The exchange of the box request now being shown on this thread; empty outside such a call.
const MessageExchange& currentMessageExchange();

// Makes an exchange current for the duration of one ui::showMessage call.
class MessageExchangeScope {
public:
    explicit MessageExchangeScope(const MessageExchange& exchange);
    ~MessageExchangeScope();
    MessageExchangeScope(const MessageExchangeScope&) = delete;
    MessageExchangeScope& operator=(const MessageExchangeScope&) = delete;

private:
    MessageExchange m_previous;
};

}  // namespace controls
