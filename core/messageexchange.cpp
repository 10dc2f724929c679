/*
 * Keeps the current box exchange per thread; scopes nest, each destructor putting back the copy
 * its constructor saved.
 */
#include "core/messageexchange.h"

namespace controls {
namespace {
thread_local MessageExchange t_current;
}

const MessageExchange& currentMessageExchange() { return t_current; }

MessageExchangeScope::MessageExchangeScope(const MessageExchange& exchange) : m_previous(t_current) {
    t_current = exchange;
}

MessageExchangeScope::~MessageExchangeScope() { t_current = m_previous; }

}  // namespace controls
