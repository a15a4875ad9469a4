ardour { ["type"] = "dsp", name = "Test Latency", category = "Delay", license = "AGPL-3.0", author = "Zantic Drums tests",
	description = "A delay that reports itself as latency, as an audio interface's does: Ardour then pre-rolls the tracks before the transport moves" }

function dsp_ioconfig () return { { audio_in = -1, audio_out = -1 } } end
function dsp_params () return { { ["type"] = "input", name = "Samples", min = 0, max = 16000, default = 0, integer = true } } end

local size = 16384
local rings = {}
local at = 0

function dsp_latency () return math.floor (CtrlPorts:array ()[1]) end

function dsp_run (ins, outs, n_samples)
	local delay = math.floor (CtrlPorts:array ()[1])
	local next = at
	for c = 1, #ins do
		rings[c] = rings[c] or {}
		local ring, i, o = rings[c], ins[c]:array (), outs[c]:array ()
		next = at
		for s = 1, n_samples do
			ring[next] = i[s]
			o[s] = ring[(next - delay) % size] or 0
			next = (next + 1) % size
		end
	end
	at = next
end
