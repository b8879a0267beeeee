/*
 * Reads the board into a state and, when a read fails, explains why.
 */
#include "board_state.h"

#include "os/message_text.h"

namespace tovrik_mqtt
{

bool read_board(BoardState &state, bool channels, std::string &lost)
{
    const bool inputs_ok = tovrik_inputs(&state.inputs) == 0;
    state.relays = tovrik_relays();
    // With `channels` false the counts keep their values from an earlier call.
    const bool channels_ok = !channels || tovrik_channels(state.counts.data()) == 0;
    if (inputs_ok && channels_ok) {
        return true;
    }
    char why[MESSAGE_SIZE] = "";
    tovrik_check(why, sizeof why);
    lost = why[0] != '\0' ? why : "the board was lost";
    return false;
}

} // namespace tovrik_mqtt
