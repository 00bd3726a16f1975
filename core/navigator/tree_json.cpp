/*
 * Writes a branch of the visible tree as nested JSON by walking its preorder node list and keeping
 * a stack of the objects still open.
 */
#include "core/navigator/tree_json.h"

#include "core/navigator/json_text.h"

namespace qv {

std::string buildTreeJson(const VisibleTree& visible, size_t start, int32_t maxDepth) {
    const std::vector<VisibleTree::Node>& nodes = visible.nodes();
    const size_t end = visible.branchEnd(start);
    const int32_t baseDepth = nodes[start].depth;
    std::string out;
    out.reserve((end - start) * 96);
    // One entry per open object (its children array not yet closed): whether
    // it has a child written, so the next child needs a comma.
    std::vector<bool> open;
    for (size_t i = start; i < end; ++i) {
        const int32_t level = nodes[i].depth - baseDepth;
        if (maxDepth >= 0 && level > maxDepth) continue;
        // Closes objects until only the node's ancestors are open. For depths 0, 1, 2, 1 the stack
        // holds 3 entries at the last node, whose level is 1, so two objects are closed and the
        // node becomes the second child of the first.
        while (open.size() > size_t(level)) {
            out.append("]}");
            open.pop_back();
        }
        if (!open.empty()) {
            if (open.back()) out.push_back(',');
            open.back() = true;
        }
        const Item& item = *nodes[i].item;
        const Link& link = *nodes[i].link;
        // In preorder a first child directly follows its parent. Nodes below maxDepth count too,
        // so an item at the limit can be a folder with an empty children array.
        const bool hasChildren = i + 1 < end && nodes[i + 1].depth > nodes[i].depth;
        out.append("{\"id\":").append(std::to_string(item.id())).append(",\"text\":");
        json::appendString(out, link.text());
        out.append(",\"href\":");
        json::appendString(out, link.href());
        out.append(",\"target\":");
        json::appendString(out, link.target());
        out.append(",\"icon\":");
        json::appendString(out, link.icon());
        out.append(",\"folder\":").append(item.likeAFolder() || hasChildren ? "true" : "false").append(",\"children\":[");
        open.push_back(false);
    }
    while (!open.empty()) {
        out.append("]}");
        open.pop_back();
    }
    return out;
}

}  // namespace qv
