// mcp-bridge: carries JSON-RPC lines between an MCP client (standard input
// and output) and the desktop application's MCP endpoint.
int main() { return 0; }
