-- Makes the session: a stereo track "Drums" with one recorded region, whose files the test then
-- fills with its drum take. Arguments: session folder, seconds to record, file for the facts.
local folder, seconds, factsPath = arg[1], tonumber(arg[2]), arg[3]
local rate = 48000

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no dummy backend")
backend:set_driver ("5x Speed")
backend:set_device_name ("Silence")
backend:set_sample_rate (rate)
backend:set_buffer_size (1024)
assert (AudioEngine:start (false) == 0, "the engine did not start")

local session = create_session (folder, "timing", rate)
assert (session, "no session")
local track = session:new_audio_track (2, 2, nil, 1, "Drums", -1, ARDOUR.TrackMode.Normal, true):front ()
track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
session:maybe_enable_record (false)
session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)

local waited = 0
while session:transport_sample () < seconds * rate and waited < 60 do sleep (0.01); waited = waited + 0.01 end
session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
while session:transport_rolling () and waited < 60 do sleep (0.01); waited = waited + 0.01 end
sleep (0.5)

local facts = io.open (factsPath, "w")
for region in track:playlist ():region_list ():iter () do
	local audio = region:to_audioregion ()
	for c = 0, audio:n_channels () - 1 do
		facts:write ("recorded=", audio:source (c):to_filesource ():path (), "\n")
	end
end
facts:close ()
session:save_state ("", false, false, false)
close_session ()
