-- Opens the session make_session.lua saved, prints Orvane's parameter
-- values as Ardour restored them, exports the same frames into the
-- folder ORVANE_EXPORT_DIR and closes. Prints "done" at the end.
io.stdout:setvbuf ("no")
local dir = os.getenv ("ORVANE_SESSION_DIR")
local out = os.getenv ("ORVANE_EXPORT_DIR")
local frames = math.tointeger (tonumber (os.getenv ("ORVANE_FRAMES")))

ARDOUR.config ():set_hide_dummy_backend (false)
assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")
assert (load_session (dir, "orvane"), "cannot load the session")

local track = Session:route_by_name ("Flanged")
assert (not track:isnil ())
local orvane = track:nth_plugin (1)
assert (not orvane:isnil (), "Orvane is not in the reloaded session")
for i = 0, 5 do
	print (string.format ("value %d %.9g", i, ARDOUR.LuaAPI.get_processor_param (orvane, i)))
end

local export = Session:simple_export ()
export:set_folder (out)
export:set_range (0, frames)
assert (export:set_preset ("0f3a7d52-5b1e-4c55-9d6a-4f72566e0001"), "no export preset")
assert (export:check_outputs ())
assert (export:run_export (), "the export failed")
print ("exported")
close_session ()
print ("done")
