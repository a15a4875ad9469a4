-- Plays the session's track through the plug-in while it captures, then has it export its notes.
-- Arguments: session folder, the plug-in's control folder, file for the facts, first and last
-- song seconds to play, the engine's block size, MIDI file to export; optionally where to put a
-- latency ("master", or "before" or "after" the plug-in on its track) and its samples.
local folder, control, factsPath = arg[1], arg[2], arg[3]
local fromSeconds, toSeconds, blockSize, midiPath = tonumber (arg[4]), tonumber (arg[5]), tonumber (arg[6]), arg[7]
local rate = 48000

local function fail (why) print ("FAIL: " .. why); close_session (); os.exit (1) end

local function await (name, seconds)
	local path = control .. "/" .. name
	for _ = 1, seconds * 100 do
		local f = io.open (path, "r")
		if f then local text = f:read ("a"); f:close (); return text end
		sleep (0.01)
	end
	fail ("the plug-in did not answer " .. name)
end

local function ask (name, text)
	local f = io.open (control .. "/" .. name, "w"); f:write (text); f:close ()
end

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_driver ("Normal Speed")
backend:set_device_name ("Silence")
backend:set_sample_rate (rate)
backend:set_buffer_size (blockSize)
assert (AudioEngine:start (false) == 0, "the engine did not start")

local session = load_session (folder, "timing")
assert (session, "the session did not load")
local track = session:route_by_name ("Drums"):to_track ()
-- Heard through the interface, as Ardour's own window connects a session.
local out = session:master_out ():output ()
for c = 0, out:n_ports ():n_audio () - 1 do
	out:audio (c):connect ("system:playback_" .. (c + 1))
end
sleep (0.5)
local plugin = ARDOUR.LuaAPI.new_plugin (session, "Zantic Drums", ARDOUR.PluginType.VST3, "")
if plugin:isnil () then fail ("Ardour does not know the plug-in") end
track:add_processor_by_index (plugin, 0, nil, true)

-- Latency elsewhere in the session, as an interface's or another plug-in's.
local delayPlace, delaySamples = arg[8], tonumber (arg[9] or "0")
if delayPlace and delaySamples > 0 then
	local delay = ARDOUR.LuaAPI.new_luaproc (session, "Test Latency")
	if delay:isnil () then fail ("no delay processor") end
	ARDOUR.LuaAPI.set_processor_param (delay, 0, delaySamples)
	if delayPlace == "master" then session:master_out ():add_processor_by_index (delay, 0, nil, true)
	else track:add_processor_by_index (delay, delayPlace == "before" and 0 or 1, nil, true) end
	sleep (0.5)
end
print ("latency: plug-in " .. plugin:signal_latency () .. ", track playback " .. track:playback_latency (false))

ask ("arm", "Drums")
if await ("armed", 20):sub (1, 1) ~= "1" then fail ("the capture did not arm") end

local from, to = math.floor (fromSeconds * rate), math.floor (toSeconds * rate)
session:request_locate (from, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
for _ = 1, 500 do if session:transport_sample () == from then break end sleep (0.01) end
-- Ardour's count of missed deadlines over the take: a lost sync is Ardour's only after one.
local xrunsBefore = session:get_xrun_count ()
session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
for _ = 1, 100 * (toSeconds - fromSeconds + 10) do if session:transport_sample () >= to then break end sleep (0.01) end
session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
for _ = 1, 500 do if not session:transport_rolling () then break end sleep (0.01) end
sleep (0.2)
local xruns = session:get_xrun_count () - xrunsBefore

ask ("stop", "")
local stopped = await ("stopped", 20)
local file, start = stopped:match ("^([^\n]*)\n([^\n]*)")
if not file or file == "" then fail ("the capture made no file: " .. stopped) end

-- The facts so far first: a failed export still leaves the capture to be judged.
local facts = io.open (factsPath, "w")
for region in track:playlist ():region_list ():iter () do
	facts:write ("region_position=", region:position ():samples (), "\n")
	facts:write ("region_start=", region:start ():samples (), "\n")
	facts:write ("region_length=", region:length ():samples (), "\n")
end
facts:write ("capture_file=", file, "\ncapture_start=", start, "\n")
facts:write ("block_trace=", control, "/blocks.txt\nxruns=", xruns, "\n")
facts:flush ()

ask ("export", midiPath)
local exported = await ("exported", 120)
if exported:sub (1, 1) ~= "1" then facts:close (); fail ("the export failed: " .. exported) end
facts:write ("midi_file=", midiPath, "\nmidi_start=", exported:match ("\n([^\n]*)"), "\n")
facts:close ()
track:remove_processor (plugin, nil, true)
close_session ()
